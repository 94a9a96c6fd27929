// A window manager that takes every map request and never answers one, as a hung one does: it
// holds SubstructureRedirect on the root window of DISPLAY, says "ready" once it does, and
// "map request" for each request it swallows. Ended by a signal. Given "destroy", it destroys
// each window whose map it was asked for instead (after saying "map request"); given
// "map-destroy", it maps it and destroys it at once.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {

bool gRefused = false;

int NoteRefusal(Display*, XErrorEvent*) {
    gRefused = true;  // another window manager holds the root already
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* how = argc > 1 ? argv[1] : "";
    const bool map = std::strcmp(how, "map-destroy") == 0;
    const bool destroy = map || std::strcmp(how, "destroy") == 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::puts("no display");
        return 2;
    }
    XSetErrorHandler(NoteRefusal);
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
    XSync(display, False);
    if (gRefused) {
        std::puts("refused");
        return 2;
    }
    std::puts("ready");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapRequest) {
            std::puts("map request");
            std::fflush(stdout);
            if (map) XMapWindow(display, event.xmaprequest.window);
            if (destroy) XDestroyWindow(display, event.xmaprequest.window);
            XFlush(display);
        }
    }
}

// The headless front end: no video. Each presented frame can be logged (frame number, virtual
// time, CRC of the shown buffer) and saved as PNG; input comes from the script of VGP2X_SCRIPT.
// A script that cannot be used ends the run at once with status 2, a failed expectation with
// status 3, a snapshot that cannot be written with status 4 (the watchdog in device.cpp uses 124).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/vgp2x/device.h"
#include "platform/vgp2x/exit_statuses.h"
#include "platform/vgp2x/frame_image.h"
#include "platform/vgp2x/front_end.h"
#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/input_script.h"
#include "platform/host/regular_file.h"

namespace vgp2x {

namespace {

constexpr size_t kScriptByteLimit = 1 << 20;

// Reads a script file: a regular file of at most kScriptByteLimit bytes. It is opened without
// blocking, so a FIFO at the name cannot hang the run. False with the reason in *why.
bool ReadScriptFile(const std::string& path, std::string* text, std::string* why) {
    int error = 0;
    const int fd = OpenRegular(path.c_str(), error);
    if (fd < 0) {
        *why = error == EISDIR || error == EINVAL ? "not a regular file" : std::strerror(error);
        return false;
    }
    char buffer[65536];
    while (why->empty()) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) *why = std::strerror(errno);
        else if (got == 0) break;
        else if (text->size() + size_t(got) > kScriptByteLimit) *why = "larger than 1 MiB";
        else text->append(buffer, size_t(got));
    }
    close(fd);
    return why->empty();
}

class HeadlessFrontEnd final : public FrontEnd, private ScriptHost {
public:
    explicit HeadlessFrontEnd(Device& device) : device_(device) {
        const std::string& path = device_.settings().script;
        if (path.empty()) {
            device_.log().Notice("headless with no input script: nothing will press a key or touch the screen "
                                 "(VGP2X_SCRIPT names a script)");
            return;
        }
        std::string text, why, errors;
        if (!ReadScriptFile(path, &text, &why)) {
            device_.log().Notice("input script %s cannot be read: %s", Echoed(path).c_str(), why.c_str());
            EndForTheScript();
        }
        if (!script_.Parse(text, &errors)) {
            device_.log().EachLine("input script " + Echoed(path) + ": ", errors, true);
            EndForTheScript();
        }
        UseScriptModel();
    }

    std::string Waiting() const override {
        return device_.settings().script.empty() ? "with no input script" : script_.Waiting();
    }

    void Present(const uint16_t*) override {
        const uint64_t number = device_.framesPresented();
        const uint32_t every = device_.settings().snapshotEvery;
        if (every && number % every == 0) {
            char name[40];
            std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(number));
            SaveSnapshot(name);
        }
        script_.FramePresented(*this);
    }

    void InputRead(bool blocked) override { script_.InputRead(*this, blocked); }

private:
    void SetButtons(uint32_t word) override { device_.SetButtons(word); }
    void SetStylus(bool down, int x, int y) override { device_.SetStylus(down, x, y); }
    uint64_t NowMicros() override { return device_.clock().PeekElapsedMicros(); }

    // A snapshot the run asked for and did not get ends the run: what it was to show is missing.
    bool SaveSnapshot(const std::string& file) override {
        const uint16_t* frame = device_.ShownFrame();
        if (!frame) EndForTheSnapshot("snapshot " + Echoed(file) + ": nothing has been shown yet");
        const std::string path = device_.settings().SnapshotPath(file);
        std::string error;
        if (!WriteFramePng(frame, path, &error)) EndForTheSnapshot("snapshot failed: " + error);
        device_.log().Line("snapshot %s (frame %llu)", Echoed(path).c_str(),
                           static_cast<unsigned long long>(device_.framesPresented()));
        return true;
    }

    bool ShownPixel(int x, int y, uint16_t* pixel) override {
        const uint16_t* frame = device_.ShownFrame();
        *pixel = 0;
        if (!frame || x < 0 || y < 0 || x >= int(kFrameWidth) || y >= int(kFrameHeight)) return false;
        *pixel = frame[y * kFrameWidth + x];
        return true;
    }

    void Fail(const std::string& message) override {
        device_.log().Line("expect failed at frame %llu: %s", static_cast<unsigned long long>(device_.framesPresented()),
                           message.c_str());
        std::fflush(stdout);
        std::_Exit(kExitExpectFailed);
    }

    // The model line: the run becomes that model unless VGP2X_MODEL named another.
    void UseScriptModel() {
        if (script_.model() == ScriptModel::kAny) return;
        const bool touch = script_.model() == ScriptModel::kF200;
        const char* name = touch ? "F200" : "F100";
        if (device_.settings().modelChosen && device_.settings().touchScreen != touch) {
            device_.log().Notice("input script %s: line %d: the script plays on the %s, but VGP2X_MODEL names the %s",
                                 Echoed(device_.settings().script).c_str(), script_.modelLine(), name, touch ? "F100" : "F200");
            EndForTheScript();
        }
        device_.SetTouchScreen(touch);
        device_.log().Line("model %s, as the input script names", name);
    }

    [[noreturn]] void EndForTheSnapshot(const std::string& why) {
        device_.log().Notice("%s; the run ends with status %d", why.c_str(), kExitSnapshotFailed);
        std::fflush(stdout);
        std::_Exit(kExitSnapshotFailed);
    }

    [[noreturn]] void EndForTheScript() {
        device_.log().Notice("the input script cannot be used; the run ends with status %d", kExitScriptError);
        std::fflush(stdout);
        std::_Exit(kExitScriptError);
    }

    Device& device_;
    InputScript script_;
};

}  // namespace

std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(Device& device) { return std::make_unique<HeadlessFrontEnd>(device); }

}  // namespace vgp2x

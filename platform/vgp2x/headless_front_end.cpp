// The headless front end: no video. Each presented frame can be logged (frame number, virtual
// time, CRC of the shown buffer) and saved as PNG; input comes from the script of VGP2X_SCRIPT.
// A failed expectation ends the run with status 3 (the watchdog in device.cpp uses 124).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/vgp2x/device.h"
#include "platform/vgp2x/frame_image.h"
#include "platform/vgp2x/front_end.h"
#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/input_script.h"

namespace vgp2x {

namespace {

class HeadlessFrontEnd final : public FrontEnd, private ScriptHost {
public:
    explicit HeadlessFrontEnd(Device& device) : device_(device) {
        const std::string& path = device_.settings().script;
        if (path.empty()) return;
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!in) {
            device_.log().Line("input script %s cannot be read; running without one", path.c_str());
        } else if (!script_.Parse(text.str(), &error)) {
            device_.log().Line("input script %s: %s; running without one", path.c_str(), error.c_str());
            script_ = InputScript();
        }
    }

    void Present(const uint16_t* frame) override {
        const uint64_t number = device_.framesPresented();
        if (device_.settings().logFrames) {
            const uint64_t us = device_.clock().PeekElapsedMicros();
            device_.log().Line("frame %llu t=%llu.%06llu crc=%08x", static_cast<unsigned long long>(number),
                               static_cast<unsigned long long>(us / 1000000), static_cast<unsigned long long>(us % 1000000),
                               FrameCrc(frame));
        }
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
    uint32_t Buttons() override { return device_.buttons(); }
    void SetButtons(uint32_t word) override { device_.SetButtons(word); }
    void SetStylus(bool down, int x, int y) override { device_.SetStylus(down, x, y); }
    uint64_t NowMicros() override { return device_.clock().PeekElapsedMicros(); }

    bool SaveSnapshot(const std::string& file) override {
        const uint16_t* frame = device_.ShownFrame();
        if (!frame) {
            device_.log().Line("snapshot %s: nothing has been shown yet", file.c_str());
            return false;
        }
        const std::string& dir = device_.settings().snapshotDir;
        const std::string path = dir.empty() ? file : dir + "/" + file;
        std::string error;
        if (!WriteFramePng(frame, path, &error)) {
            device_.log().Line("snapshot failed: %s", error.c_str());
            return false;
        }
        device_.log().Line("snapshot %s (frame %llu)", path.c_str(), static_cast<unsigned long long>(device_.framesPresented()));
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
        std::_Exit(3);
    }

    Device& device_;
    InputScript script_;
};

}  // namespace

std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(Device& device) { return std::make_unique<HeadlessFrontEnd>(device); }

}  // namespace vgp2x

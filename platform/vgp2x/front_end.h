// The two front ends of the virtual GP2X behind one small interface: an SDL 1.2 window
// (window_front_end.cpp) and headless runs with frame log, snapshots and an input script
// (headless_front_end.cpp). The device calls them on the engine's own thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vgp2x {

class Device;

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // A frame was latched: frame is the shown 320 x 240 RGB565 buffer.
    virtual void Present(const uint16_t* frame) = 0;
    // The engine read an input device (buttons or touch screen); blocked is true when it said it
    // waits for input (Device::AwaitInput) and has presented nothing since.
    virtual void InputRead(bool blocked) = 0;
    // The engine waits for input (see Device::AwaitInput): a front end on the host clock may block
    // until input comes or `micros` have passed, reading what came; false when it does not wait.
    virtual bool WaitForInput(uint64_t) { return false; }
    // What the run waits on, for the watchdog's message ("waiting on script line 7: waitblock");
    // empty when there is nothing to say.
    virtual std::string Waiting() const { return {}; }
};

std::unique_ptr<FrontEnd> MakeWindowFrontEnd(Device& device);    // nullptr when no window opens
std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(Device& device);

}  // namespace vgp2x

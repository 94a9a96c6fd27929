// The virtual GP2X for input and sound tests: headless, an F200 with the default calibration,
// no script. Configured only when nothing made the device before (then its settings hold).
#pragma once

#include <ctime>

#include "platform/vgp2x/device.h"
#include "platform/vgp2x/os_calls.h"

inline vgp2x::Settings HeadlessTestSettings() {
    vgp2x::Settings settings;
    settings.frontEnd = vgp2x::FrontEndKind::kHeadless;
    settings.touchScreen = true;
    settings.timeLimitSeconds = 1e9;
    return settings;
}

// The device, with no key held and no press kept: each test starts as the first of its process.
inline vgp2x::Device& HeadlessDevice() {
    vgp2x::Device::Configure(HeadlessTestSettings());
    vgp2x::Device& device = vgp2x::Device::Get();
    device.ResetInput();
    return device;
}

// Lets virtual (or host) time pass, e.g. beyond the touch reader's 32 ms.
inline void SleepDeviceMs(long ms) {
    const struct timespec request = {ms / 1000, (ms % 1000) * 1000000L};
    vgp2x::NanoSleep(&request, nullptr);
}

// Makes the process's virtual GP2X headless (whatever the display) before a test touches it.
#pragma once

#include "platform/vgp2x/device.h"

inline void UseHeadlessDevice() {
    vgp2x::Settings s;
    s.frontEnd = vgp2x::FrontEndKind::kHeadless;
    s.logPath = "/dev/null";
    vgp2x::Device::Configure(s);  // false when already made; tests make it headless too
}

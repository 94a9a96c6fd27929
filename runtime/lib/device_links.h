// What the runtime core reads of the engine and of the device, as links: the input object's
// touch-screen descriptor, the mapped I/O registers and the OS calls behind the drive identity,
// the clock, sleeps and the device log. The runtime stays free of engine types: the engine sets `touchDescriptor`
// once its input object exists. The defaults answer "no touch screen" and reach the rest through
// the virtual GP2X (the I/O mapping `gIoRegs`, null until the screen maps it, and the OS-call
// facade), never the host's devices. Whether an EEPROM answers is the I2C controller's to say.
#pragma once

#include <ctime>

namespace vgp2x {
class Registers;
}

struct DeviceLinks {
    // gInput's touch-screen descriptor: negative when no touch screen was opened.
    int (*touchDescriptor)();
    // gIoRegs: the I/O register block, null while it is not mapped.
    vgp2x::Registers* (*ioRegisters)();
    // open(2), ioctl(2) and close(2) for "/dev/hda", with the OS's arguments and results.
    int (*openDevice)(const char* path, int flags);
    int (*ioctlDevice)(int fd, unsigned long request, void* argument);
    int (*closeDevice)(int fd);
    // usleep(3) and time(2).
    void (*sleepMicroseconds)(unsigned microseconds);
    std::time_t (*wallClock)();
    // A line in the device log, from any thread (the networking's counts of dropped texts).
    void (*logLine)(const char* line);
};

extern DeviceLinks gDeviceLinks;

// The defaults: no touch screen; registers, drive, clock and sleeps of the virtual GP2X.
DeviceLinks DefaultDeviceLinks();

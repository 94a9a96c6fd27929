// What the runtime core reads of the engine and of the device, as links the engine fills in at
// start-up: the input object's touch-screen descriptor, the mapped I/O registers, whether an
// identity EEPROM answers on the I2C bus, and the OS calls behind the drive identity, the clock
// and sleeps. The runtime stays free of engine types. The defaults describe a machine without a
// touch screen, registers, EEPROM or IDE drive, so nothing here touches the host's devices.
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
    // Whether the identity EEPROM is fitted. Without one the controller never reports a finished
    // transfer, and asking would only spin through the poll limit.
    bool (*eepromPresent)();
    // open(2), ioctl(2) and close(2) for "/dev/hda", with the OS's arguments and results.
    int (*openDevice)(const char* path, int flags);
    int (*ioctlDevice)(int fd, unsigned long request, void* argument);
    int (*closeDevice)(int fd);
    // usleep(3) and time(2).
    void (*sleepMicroseconds)(unsigned microseconds);
    std::time_t (*wallClock)();
};

extern DeviceLinks gDeviceLinks;

// The defaults: no touch screen, no registers, no EEPROM, no drive; the host's clock and sleep.
DeviceLinks DefaultDeviceLinks();

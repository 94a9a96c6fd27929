// Default device links: stand-ins that report no touch screen, no mapped registers, no EEPROM
// and no IDE drive; time and sleeps come from the host.
#include "runtime/lib/device_links.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace {

int NoTouchScreen() { return -1; }
vgp2x::Registers* NoIoRegisters() { return nullptr; }
bool NoEeprom() { return false; }

int NoDrive(const char*, int) {
    errno = ENOENT;
    return -1;
}

int NoIoctl(int, unsigned long, void*) {
    errno = EBADF;
    return -1;
}

int NoClose(int) {
    errno = EBADF;
    return -1;
}

void HostSleep(unsigned microseconds) { usleep(microseconds); }
std::time_t HostClock() { return std::time(nullptr); }

}  // namespace

DeviceLinks DefaultDeviceLinks() {
    return DeviceLinks{NoTouchScreen, NoIoRegisters, NoEeprom, NoDrive, NoIoctl, NoClose, HostSleep, HostClock};
}

DeviceLinks gDeviceLinks = {NoTouchScreen, NoIoRegisters, NoEeprom, NoDrive, NoIoctl, NoClose, HostSleep, HostClock};

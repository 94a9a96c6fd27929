// The runtime core's device links, pointed at the virtual GP2X (see device_links_setup.h).
#include "engine/shell/device_links_setup.h"

#include "platform/vgp2x/device.h"
#include "platform/vgp2x/mapped_regs.h"
#include "platform/vgp2x/os_calls.h"
#include "runtime/lib/device_links.h"

namespace {

vgp2x::Registers* MappedIoRegisters() { return gIoRegs; }
// An identity EEPROM counts as fitted whenever the device settings carry a non-empty identity.
bool EepromFitted() { return !vgp2x::Device::Get().settings().eepromId.empty(); }
int OpenDevice(const char* path, int flags) { return vgp2x::Open(path, flags); }
int IoctlDevice(int fd, unsigned long request, void* argument) { return vgp2x::Ioctl(fd, request, argument); }
int CloseDevice(int fd) { return vgp2x::Close(fd); }
void SleepMicroseconds(unsigned micros) { vgp2x::USleep(micros); }
std::time_t WallClock() { return vgp2x::Time(nullptr); }

}  // namespace

// Each link forwards its arguments unchanged to the virtual GP2X's own call, so the runtime core
// reaches the device only through these pointers; InitEngine sets them after the 2D device, input,
// sound, session and 3D context exist.
void LinkRuntimeToDevice() {
    gDeviceLinks.ioRegisters = MappedIoRegisters;
    gDeviceLinks.eepromPresent = EepromFitted;
    gDeviceLinks.openDevice = OpenDevice;
    gDeviceLinks.ioctlDevice = IoctlDevice;
    gDeviceLinks.closeDevice = CloseDevice;
    gDeviceLinks.sleepMicroseconds = SleepMicroseconds;
    gDeviceLinks.wallClock = WallClock;
}

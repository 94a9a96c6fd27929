// Default device links: no touch screen until the engine links its input object; everything
// else through the virtual GP2X (its I/O mapping and its OS-call facade).
#include "runtime/lib/device_links.h"

#include "platform/vgp2x/mapped_regs.h"
#include "platform/vgp2x/os_calls.h"

namespace {

int NoTouchScreen() { return -1; }
vgp2x::Registers* MappedIoRegisters() { return gIoRegs; }
int OpenDevice(const char* path, int flags) { return vgp2x::Open(path, flags); }
int IoctlDevice(int fd, unsigned long request, void* argument) { return vgp2x::Ioctl(fd, request, argument); }
int CloseDevice(int fd) { return vgp2x::Close(fd); }
void SleepMicroseconds(unsigned microseconds) { vgp2x::USleep(microseconds); }
std::time_t WallClock() { return vgp2x::Time(nullptr); }
void LogLine(const char* line) { vgp2x::LogLine(line); }

constexpr DeviceLinks kDefaultLinks = {NoTouchScreen, MappedIoRegisters, OpenDevice, IoctlDevice,
                                       CloseDevice,   SleepMicroseconds, WallClock,  LogLine};

}  // namespace

DeviceLinks DefaultDeviceLinks() { return kDefaultLinks; }

DeviceLinks gDeviceLinks = kDefaultLinks;

// The OS-call facade (see os_calls.h): device paths go to the virtual device, everything else to
// the C library.
#include "platform/vgp2x/os_calls.h"

#include <SDL.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/vgp2x/bounded_command.h"
#include "platform/vgp2x/device.h"
#include "platform/vgp2x/device_log.h"
#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/quit_output.h"
#include "platform/vgp2x/quit_signals.h"
#include "platform/vgp2x/sd_card.h"

namespace vgp2x {

namespace {

// Open, Stat and Fopen send this path to the fixture file named in settings().pointercal; without
// a fixture, it does not exist.
constexpr const char* kPointercalPath = "/etc/pointercal";

// The device's log, never making the device: the end of program and the exit handlers call in
// here, also where the device was never made or is being made (an exit during its start).
DeviceLog& ExistingLog() {
    // When no device exists, a log is made once and never deleted, so exit handlers that run after
    // static destructors can still write to it.
    if (Device::Exists()) return Device::Get().log();
    static auto* standardError = new DeviceLog(std::string());
    return *standardError;
}

// Sets errno and returns -1, as the C library calls do that it stands in for.
int Fail(int error) {
    errno = error;
    return -1;
}

// Which device file a path names; false for ordinary paths.
bool DevicePath(const char* path, DeviceFile* file) {
    struct Entry {
        const char* path;
        DeviceFile file;
    };
    // Only exact paths match: "/dev/mem/" and relative names go to the C library.
    static const Entry kEntries[] = {
        {"/dev/mem", DeviceFile::kMem},
        {"/dev/mmuhack", DeviceFile::kMmuHack},
        {"/dev/GPIO", DeviceFile::kGpio},
        {"/dev/touchscreen/wm97xx", DeviceFile::kTouch},
        {"/dev/hda", DeviceFile::kDrive},
    };
    for (const Entry& e : kEntries) {
        if (std::strcmp(path, e.path) == 0) {
            *file = e.file;
            return true;
        }
    }
    return false;
}

// The MMU hack, touch screen and drive exist only when the settings give them; a missing one gets
// ENOENT from Open and Stat, as on a device without it.
bool Present(Device& device, DeviceFile file) {
    switch (file) {
    case DeviceFile::kMmuHack: return device.settings().mmuHack;
    case DeviceFile::kTouch: return device.settings().touchScreen;
    case DeviceFile::kDrive: return !device.settings().driveId.empty();
    default: return true;
    }
}

bool IsPointercal(const char* path) { return path && std::strcmp(path, kPointercalPath) == 0; }

// Only the first 8 characters of the last path part are compared, so "/usr/gp2x/gp2xmenu" and
// "gp2xmenu.gpe" both match.
bool IsMenuPath(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    return std::strncmp(name, "gp2xmenu", 8) == 0;
}

}  // namespace

int Open(const char* path, int flags, mode_t mode) {
    if (!path) return Fail(EFAULT);
    DeviceFile file;
    if (DevicePath(path, &file)) {
        Device& device = Device::Get();
        if (!Present(device, file)) return Fail(ENOENT);
        return device.OpenFile(file);
    }
    if (IsPointercal(path)) {
        const std::string& fixture = Device::Get().settings().pointercal;
        if (fixture.empty()) return Fail(ENOENT);
        // The write, create, truncate and append flags are dropped, so O_RDWR|O_CREAT becomes a
        // read-only open of the fixture; mode is not needed without O_CREAT.
        return ::open(fixture.c_str(), flags & ~(O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND));
    }
    return ::open(path, flags, mode);
}

ssize_t Read(int fd, void* buffer, size_t count) {
    Device& device = Device::Get();
    DeviceFile file;
    if (!device.IsDeviceFile(fd, &file)) return ::read(fd, buffer, count);
    switch (file) {
    case DeviceFile::kGpio: {
        // A GPIO read gives one 4-byte button word: a shorter buffer gets EINVAL, and a longer one
        // still gets only 4 bytes.
        if (count < 4) return Fail(EINVAL);
        const uint32_t word = device.ReadButtonWord();
        std::memcpy(buffer, &word, 4);
        return 4;
    }
    case DeviceFile::kTouch:
        if (count < sizeof(TouchEvent)) return Fail(EINVAL);
        device.ReadTouchEvent(static_cast<uint8_t*>(buffer));
        return sizeof(TouchEvent);
    default:
        return Fail(EINVAL);
    }
}

ssize_t Write(int fd, const void* buffer, size_t count) {
    // No device file can be written; the check comes before any real write.
    if (Device::Get().IsDeviceFile(fd, nullptr)) return Fail(EINVAL);
    return ::write(fd, buffer, count);
}

int Close(int fd) {
    Device& device = Device::Get();
    // The device closes its own descriptors; they never reach ::close.
    if (device.IsDeviceFile(fd, nullptr)) {
        device.CloseFile(fd);
        return 0;
    }
    return ::close(fd);
}

int Ioctl(int fd, unsigned long request, void* argument) {
    Device& device = Device::Get();
    DeviceFile file;
    if (!device.IsDeviceFile(fd, &file)) return ::ioctl(fd, request, argument);
    // The drive's identity query is the only ioctl a device file answers; any other gets ENOTTY.
    if (file == DeviceFile::kDrive && request == kHdioObsoleteIdentity && argument) {
        return device.FillDriveIdentity(static_cast<uint8_t*>(argument)) ? 0 : Fail(EIO);
    }
    return Fail(ENOTTY);
}

int Stat(const char* path, struct stat* out) {
    if (!path) return Fail(EFAULT);
    DeviceFile file;
    if (DevicePath(path, &file)) {
        if (!Present(Device::Get(), file)) return Fail(ENOENT);
        std::memset(out, 0, sizeof *out);
        // A device path stats as a character device with mode 0660 and every other field zero.
        out->st_mode = S_IFCHR | 0660;
        return 0;
    }
    if (IsPointercal(path)) {
        const std::string& fixture = Device::Get().settings().pointercal;
        if (fixture.empty()) return Fail(ENOENT);
        return ::stat(fixture.c_str(), out);
    }
    return ::stat(path, out);
}

FILE* Fopen(const char* path, const char* mode) {
    if (!path || !mode) {
        errno = EFAULT;
        return nullptr;
    }
    DeviceFile file;
    if (DevicePath(path, &file)) {
        errno = EACCES;  // device files are opened with Open, not as streams
        return nullptr;
    }
    if (IsPointercal(path)) {
        const std::string& fixture = Device::Get().settings().pointercal;
        // The fixture opens only for reading ("r", "rb"); "r+", "w" or "a" get EACCES.
        if (fixture.empty() || mode[0] != 'r' || std::strchr(mode, '+')) {
            errno = fixture.empty() ? ENOENT : EACCES;
            return nullptr;
        }
        return std::fopen(fixture.c_str(), mode);
    }
    return std::fopen(path, mode);
}

void* Mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    Device& device = Device::Get();
    DeviceFile file;
    if (!device.IsDeviceFile(fd, &file)) return ::mmap(address, length, protection, flags, fd, offset);
    // Only /dev/mem can be mapped, and the offset is taken as the physical address.
    if (file != DeviceFile::kMem || offset < 0 || length == 0) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    uint8_t* host = device.PhysicalToHost(static_cast<uint64_t>(offset), length);
    if (!host) {
        device.log().Line("mapping of %zu bytes at physical 0x%llx refused: not upper memory", length,
                          static_cast<unsigned long long>(offset));
        errno = EINVAL;
        return MAP_FAILED;
    }
    return host;
}

int Munmap(void* address, size_t length) {
    Device& device = Device::Get();
    uint8_t* p = static_cast<uint8_t*>(address);
    // A pointer inside the device's memory came from Mmap above, so unmapping it does nothing and
    // succeeds.
    if (p >= device.memory() && p < device.memory() + kUpperMemSize) return 0;  // the device keeps its memory
    return ::munmap(address, length);
}

Registers* MapRegisters(int fd, uint32_t physical, uint32_t length) {
    Device& device = Device::Get();
    DeviceFile file;
    if (!device.IsDeviceFile(fd, &file) || file != DeviceFile::kMem) {
        errno = EBADF;
        return nullptr;
    }
    // A register block is given only for its exact base address and a length up to the block size;
    // each call returns the same register object.
    if (physical == kIoRegsPhys && length > 0 && length <= kIoRegsSize) return &device.ioRegisters();
    if (physical == kBlitterRegsPhys && length > 0 && length <= kBlitterRegsSize) return &device.blitterRegisters();
    device.log().Line("register mapping of %u bytes at physical 0x%08x refused", length, physical);
    errno = EINVAL;
    return nullptr;
}

int System(const char* command) {
    // 256 is the wait status of a command that exited with status 1, which WEXITSTATUS reads back
    // as 1.
    if (command && std::strncmp(command, "/sbin/insmod", 12) == 0) {
        ExistingLog().Line("refused to run \"%s\"", Echoed(command).c_str());
        return 256;  // as a command that exited with status 1
    }
    if (command && std::strcmp(command, "sync") == 0) {
        // The sync is bounded by kSyncWait; on timeout this returns -1 with errno ETIMEDOUT.
        const int status = RunCommandWithin(command, kSyncWait);
        if (status == -1 && errno == ETIMEDOUT) {
            ExistingLog().Line("\"sync\" did not finish within %g s; the program goes on (each save was synced on "
                               "its own)",
                               std::chrono::duration<double>(kSyncWait).count());
        }
        return status;
    }
    return std::system(command);
}

int Execl(const char* path, const char* argument0) {
    if (!path) return Fail(EFAULT);
    if (IsMenuPath(path)) {
        // The engine tries several names, and again as the process exits: said once.
        static bool told = false;
        if (!told) {
            told = true;
            ExistingLog().Line("refused to start the GP2X menu (\"%s\"); the program ends by its own way out",
                               Echoed(path).c_str());
        }
        return Fail(ENOENT);
    }
    // After a quit, the program that follows gets the standard output and error the run had.
    FinishQuitOutput(AfterQuitOutput::kOriginals);
    const int result = ::execl(path, argument0, static_cast<char*>(nullptr));
    const int error = errno;
    // Reached only when execl failed; errno is kept across the call that follows.
    ResumeQuitOutput();  // the run goes on: its later lines reach their output, bounded as before
    errno = error;
    return result;
}

int GetTimeOfDay(struct timeval* out, void* /*timezone*/) {
    if (!out) return Fail(EFAULT);
    Device& device = Device::Get();
    const uint64_t us = device.clock().ReadWallMicros();
    // The watchdog is checked after each clock read.
    device.CheckWatchdog();
    // For example, 3500000 µs becomes tv_sec 3 and tv_usec 500000.
    out->tv_sec = static_cast<time_t>(us / 1000000ull);
    out->tv_usec = static_cast<suseconds_t>(us % 1000000ull);
    return 0;
}

time_t Time(time_t* out) {
    const time_t now = static_cast<time_t>(Device::Get().clock().ReadDateMicros() / 1000000ull);
    if (out) *out = now;
    return now;
}

uint32_t GetTicks() {
    // Whole milliseconds of elapsed device time, cut to 32 bits, so the value wraps after 2^32 ms
    // (about 49.7 days).
    return static_cast<uint32_t>(Device::Get().clock().ReadElapsedMicros() / 1000ull);
}

namespace {

// The microseconds of a nanosleep request, rounded up; false for an invalid one.
bool RequestMicros(const struct timespec* request, uint64_t* micros) {
    // Negative seconds or nanoseconds outside 0..999999999 are invalid; rounding up turns a 1 ns
    // request into 1 µs.
    if (!request || request->tv_nsec < 0 || request->tv_nsec >= 1000000000L || request->tv_sec < 0) return false;
    *micros = static_cast<uint64_t>(request->tv_sec) * 1000000ull +
              (static_cast<uint64_t>(request->tv_nsec) + 999ull) / 1000ull;
    return true;
}

}  // namespace

int NanoSleep(const struct timespec* request, struct timespec* remaining) {
    uint64_t us = 0;
    if (!RequestMicros(request, &us)) return Fail(EINVAL);
    Device::Get().Sleep(us);
    // remaining is always set to zero.
    if (remaining) *remaining = timespec{0, 0};
    return 0;
}

int AwaitInput(const struct timespec* request) {
    uint64_t us = 0;
    if (!RequestMicros(request, &us)) return Fail(EINVAL);
    Device::Get().AwaitInput(us);
    return 0;
}

void LookAtButtons(uint32_t buttons) { Device::Get().LookAtButtons(buttons); }

void WatchButtons() { Device::Get().WatchButtons(); }

void PeekAtButtons(uint32_t buttons) { Device::Get().PeekAtButtons(buttons); }

void BeginInputWait() { Device::Get().InputWaitBegins(); }

int USleep(useconds_t microseconds) {
    Device::Get().Sleep(microseconds);
    return 0;
}

int InitAudio() {
    // Device::Get() is called only so the device exists before SDL's audio starts; its result is
    // unused.
    Device::Get();
    return SDL_InitSubSystem(SDL_INIT_AUDIO);
}

void NoteSilent(const char* why) { Device::Get().NoteSilent(why); }

// The line is passed as an argument to "%s", so a '%' in it is not read as a format.
void LogLine(const char* line) { ExistingLog().Line("%s", line); }

const std::string& SdCardMount() { return SdCardFolder(); }

void EndUnderWay() { QuitUnderWay(); }

void QuitKeysHeld() { RequestQuit(); }

// Unlike Execl, which hands the original outputs on, this discards whatever output is left.
void EndingNow() { FinishQuitOutput(AfterQuitOutput::kDiscard); }

}  // namespace vgp2x

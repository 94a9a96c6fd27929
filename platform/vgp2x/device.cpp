// The virtual GP2X device object (see device.h): upper memory, display latch, vsync, input
// answers, the device-file table and the watchdog.
#include "platform/vgp2x/device.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/vgp2x/bounded_output.h"
#include "platform/vgp2x/exit_statuses.h"
#include "platform/vgp2x/frame_image.h"
#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/host_sound.h"
#include "platform/vgp2x/quit_output.h"
#include "platform/vgp2x/quit_signals.h"
#include "platform/vgp2x/register_blocks.h"
#include "platform/host/regular_file.h"

namespace vgp2x {

namespace {

// The one device, made by whichever of Get or Configure comes first.
Device* gDevice = nullptr;

// An anonymous private mapping starts zero-filled; without it there is no device, so a failure
// aborts.
uint8_t* MapUpperMemory() {
    void* p = mmap(nullptr, kUpperMemSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        std::fprintf(stderr, "vgp2x: cannot reserve the 32 MB of upper memory\n");
        std::abort();
    }
    return static_cast<uint8_t*>(p);
}

}  // namespace

Device& Device::Get() {
    if (!gDevice) {
        // An exit inside the device's start (a library that exits) runs the exit handlers, which
        // call in here: a second device would open a second window. The process ends instead.
        static bool making = false;
        if (making) {
            static const char kLine[] = "vgp2x: the run ended while the device was starting\n";
            WriteIfRoom(UnswitchedDescriptor(STDERR_FILENO), kLine, sizeof kLine - 1);
            FinishQuitOutput(AfterQuitOutput::kDiscard);
            std::_Exit(1);
        }
        making = true;
        // First: opening a window takes a while, and a signal in it must be a quit, not a kill.
        InstallQuitSignals();
        SettingsWarnings warnings;
        Settings settings = ReadSettingsFromEnvironment(&warnings);
        gDevice = new Device(settings, true, warnings);
        QuietHostSoundLibrary();
    }
    return *gDevice;
}

bool Device::Exists() { return gDevice != nullptr; }

// Returns false if a device already exists, leaving that device as it is.
bool Device::Configure(const Settings& settings) {
    if (gDevice) return false;
    gDevice = new Device(settings);
    return true;
}

// The clock is virtual only for a headless run; a time limit of 30 s becomes 30,000,000 µs.
Device::Device(const Settings& settings, bool withFrontEnd, const SettingsWarnings& settingsWarnings,
               Clock::HostClocks host)
    : settings_(settings),
      clock_(settings.frontEnd == FrontEndKind::kHeadless, host),
      log_(std::make_unique<DeviceLog>(settings.logPath)),
      memory_(MapUpperMemory()),
      io_(MakeIoRegisters(*this)),
      blitter_(MakeBlitterRegisters(*this)),
      timeLimitMicros_(static_cast<uint64_t>(settings.timeLimitSeconds * 1e6)) {
    // Registered before any line is logged, so the quit's output can reach this log.
    SetQuitOutputLog(log_.get());
    for (const std::string& warning : settingsWarnings) log_->Line("settings: %s", warning.c_str());
    if (!settings_.pointercal.empty()) {
        // Only a regular file, opened without waiting: a FIFO at the name cannot hang the start.
        int error = 0;
        const int fd = OpenRegular(settings_.pointercal.c_str(), error);
        if (fd >= 0) {
            // At most 200 bytes are read and the rest is ignored. EINTR retries, and end of file
            // or an error keeps what was read so far.
            std::string text(200, '\0');
            size_t have = 0;
            while (have < text.size()) {
                const ssize_t got = read(fd, &text[have], text.size() - have);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                have += static_cast<size_t>(got);
            }
            close(fd);
            text.resize(have);
            calibration_ = ParsePointercal(text, kDefaultTouchCalibration);
        } else {
            log_->Line("pointercal fixture %s cannot be read; /etc/pointercal is absent",
                       Echoed(settings_.pointercal).c_str());
            // Cleared so the rest of the device treats the fixture as absent.
            settings_.pointercal.clear();
        }
    }
    if (!withFrontEnd) return;
    if (settings_.frontEnd == FrontEndKind::kWindow) {
        frontEnd_ = MakeWindowFrontEnd(*this);
        if (frontEnd_) return;
        // A run that cannot be seen still has to end: it becomes the headless run, told to the
        // person on standard error whatever the log's file.
        log_->Notice("no window could be opened; running headless");
        settings_.frontEnd = FrontEndKind::kHeadless;
        // Must come before anything reads the clock. The host start values taken at construction
        // then go unused.
        clock_.UseVirtualTime();
    }
    // Sound goes to SDL's dummy driver unless one is chosen.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    frontEnd_ = MakeHeadlessFrontEnd(*this);
}

Device::~Device() {
    UnsetQuitOutputLog(log_.get());
    munmap(memory_, kUpperMemSize);
}

uint8_t* Device::PhysicalToHost(uint64_t physical, uint64_t length) {
    // Written to avoid overflow: length is checked against the size before the offset is compared
    // with size minus length. An address 10 bytes below the end with length 16 is refused.
    if (physical < kUpperMemPhys || length > kUpperMemSize || physical - kUpperMemPhys > kUpperMemSize - length) {
        return nullptr;
    }
    return memory_ + (physical - kUpperMemPhys);
}

void Device::LatchDisplay() {
    const uint32_t address = (uint32_t(io_->Read16(kRegDisplayAddrHigh)) << 16) | io_->Read16(kRegDisplayAddrLow);
    // The display address comes from two 16-bit registers. It is refused when the frame does not
    // fit in upper memory or the address is odd.
    if (!PhysicalToHost(address, kFrameBytes) || (address & 1)) {
        log_->Line("display start address 0x%08x is outside upper memory; frame not shown", address);
        return;
    }
    shownAddress_ = address;
    ++frames_;
    waiting_ = false;
    latch_.FrameShown();
    stylus_.FrameShown();
    // presentedAt_ drives RestForInput's two-period check and the press cutoff in InputWaitBegins.
    presentedAt_ = clock_.PeekElapsedMicros();
    waitLogged_ = false;
    if (settings_.logFrames) {
        const uint64_t us = clock_.PeekElapsedMicros();
        log_->Line("frame %llu t=%llu.%06llu crc=%08x", static_cast<unsigned long long>(frames_),
                   static_cast<unsigned long long>(us / 1000000), static_cast<unsigned long long>(us % 1000000),
                   FrameCrc(ShownFrame()));
    }
    if (frontEnd_) frontEnd_->Present(ShownFrame());
}

const uint16_t* Device::ShownFrame() {
    if (!shownAddress_) return nullptr;
    return reinterpret_cast<const uint16_t*>(PhysicalToHost(shownAddress_, kFrameBytes));
}

bool Device::VsyncBitHigh() {
    const double period = 1e6 / settings_.refreshHz;
    const double blank = period / 12.0;
    const uint64_t now = clock_.PeekElapsedMicros();
    // Virtual: high during the first twelfth of each period. At 60 Hz that is 1,388.9 µs of every
    // 16,666.7 µs.
    if (clock_.IsVirtual()) return std::fmod(static_cast<double>(now), period) < blank;
    if (blankPeriod_ >= 0 && static_cast<double>(now - blankStart_) < blank) return true;
    const int64_t current = static_cast<int64_t>(static_cast<double>(now) / period);
    // Host: the bit goes high only after a read in the same period found it low. Each poll
    // therefore sees low before high, and at most one blank per period, lasting blank µs from that
    // read.
    if (current != blankPeriod_ && lowPeriod_ == current) {
        blankPeriod_ = current;
        blankStart_ = now;
        return true;
    }
    lowPeriod_ = current;
    return false;
}

void Device::RestBeforeVsync() {
    if (clock_.IsVirtual()) return;
    const double period = 1e6 / settings_.refreshHz;
    const double now = static_cast<double>(clock_.PeekElapsedMicros());
    const int64_t current = static_cast<int64_t>(now / period);
    // Only after this period's blank was given does it sleep. It stops 0.5 ms before the next
    // period, and only if more than 1 ms remains: at 10,000 µs into a 60 Hz period it sleeps 6,166
    // µs.
    if (current != blankPeriod_) return;  // this period's blank is still to come
    const double untilNext = static_cast<double>(current + 1) * period - now;
    constexpr double kPollMargin = 500.0;
    if (untilNext > 2 * kPollMargin) Clock::HostSleep(static_cast<uint64_t>(untilNext - kPollMargin));
}

void Device::SetStylus(bool down, int x, int y) {
    if (down) {
        uint16_t rx = 0, ry = 0;
        if (!ScreenToRaw(calibration_, x, y, &rx, &ry)) {
            log_->Line("touch at %d,%d cannot be expressed with the calibration; ignored", x, y);
            return;
        }
        stylusRawX_ = rx;
        stylusRawY_ = ry;
    } else if (stylusDown_) {
        liftedRawX_ = stylusRawX_;
        liftedRawY_ = stylusRawY_;
    }
    stylusDown_ = down;
    // The stylus latch uses bit 0 alone.
    stylus_.Keys(down ? 1 : 0, clock_.PeekElapsedMicros());
}

void Device::InputRead() {
    clock_.Tick();
    CheckWatchdog();
    if (frontEnd_) frontEnd_->InputRead(EngineBlocked());
}

bool Device::RestForInput(uint64_t minimum) {
    if (clock_.IsVirtual() || !frontEnd_) return false;
    const double period = 1e6 / settings_.refreshHz;
    const uint64_t start = clock_.PeekElapsedMicros();
    // Rests only once two periods have passed with no new frame.
    if (static_cast<double>(start - presentedAt_) < 2 * period) return false;
    // The wait ends on the first period boundary at or after start + minimum. At 60 Hz, start
    // 100,000 and minimum 5,000 give 105,000 / 16,666.7 = 6.3, rounded up to 7, so the wait ends
    // at 116,666.
    const double boundary = std::ceil(static_cast<double>(start + minimum) / period) * period;
    const uint64_t until = std::max(static_cast<uint64_t>(boundary), start + minimum);
    // False when the front end did not wait, and the caller then sleeps on its own.
    if (!frontEnd_->WaitForInput(until - start)) return false;
    if (settings_.logFrames && !waitLogged_) {
        waitLogged_ = true;
        log_->Line("waiting for input after frame %llu", static_cast<unsigned long long>(frames_));
    }
    const uint64_t waited = clock_.PeekElapsedMicros() - start;
    // A wait that ended early is topped up to the minimum.
    if (waited < minimum) Clock::HostSleep(minimum - waited);
    return true;
}

void Device::SetButtons(uint32_t word) { latch_.Keys(word, clock_.PeekElapsedMicros()); }

void Device::ResetInput() {
    // The stick's direction bits act as one lever in the button latch.
    latch_ = ButtonLatch(kStickDirections);
    stylus_ = ButtonLatch();
    stylusDown_ = false;
    nextLook_ = ButtonLatch::kEveryButton;
    nextRead_ = ButtonRead::kLook;
}

void Device::InputWaitBegins() {
    // Presses let go before the last frame shown are forgotten for this wait.
    latch_.Forget(presentedAt_);
    stylus_.Forget(presentedAt_);
}

uint32_t Device::ReadButtonWord() {
    InputRead();
    const uint64_t now = clock_.PeekElapsedMicros();
    const uint32_t word = nextRead_ == ButtonRead::kWatch  ? latch_.Watch(now)
                          : nextRead_ == ButtonRead::kPeek ? latch_.Peek(nextLook_, now)
                                                           : latch_.Look(nextLook_, now);
    // The read kind and the looked set apply to one read only, then revert to a full look.
    nextLook_ = ButtonLatch::kEveryButton;
    nextRead_ = ButtonRead::kLook;
    const int signal = QuitSignalReceived();
    if (signal == 0) return word;
    if (!quitNoted_) {
        quitNoted_ = true;
        log_->Line("%s: quitting as the quit keys do (a second signal ends the program at once)",
                   QuitSignalName(signal));
    }
    // A quit signal adds both volume keys, which the quit check takes as a quit; the log says so
    // only once.
    return word | kButtonVolUp | kButtonVolDown;
}

void Device::ReadTouchEvent(uint8_t* event) {
    InputRead();
    TouchEvent e{};
    // Look takes a kept click. When there is none, the event stays all zero.
    if (stylus_.Look(1, clock_.PeekElapsedMicros()) != 0) {  // down now, or a click no read saw
        e.pressure = 100;
        e.rawX = stylusDown_ ? stylusRawX_ : liftedRawX_;
        e.rawY = stylusDown_ ? stylusRawY_ : liftedRawY_;
    }
    std::memcpy(event, &e, sizeof e);
    ++touchReads_;
}

bool Device::FillDriveIdentity(uint8_t* block) {
    if (settings_.driveId.empty()) return false;
    // The block is zeroed first. Copying at most kDriveIdBytes leaves a zero byte after the text,
    // as the static_assert checks; with no id set, the block is left untouched.
    std::memset(block, 0, kDriveIdentityBlockSize);
    static_assert(kDriveIdBytes < kDriveIdentityBlockSize - kDriveIdentityTextOffset, "the text ends in a zero byte");
    const size_t room = kDriveIdBytes;
    std::memcpy(block + kDriveIdentityTextOffset, settings_.driveId.data(), std::min(room, settings_.driveId.size()));
    return true;
}

void Device::Sleep(uint64_t micros) {
    // Other threads sleep on the host clock, so virtual time does not move for them.
    if (std::this_thread::get_id() != owner_) {
        Clock::HostSleep(micros);
        return;
    }
    clock_.Sleep(micros);
    CheckWatchdog();
}

void Device::AwaitInput(uint64_t micros) {
    if (std::this_thread::get_id() != owner_) {
        Clock::HostSleep(micros);
        return;
    }
    waiting_ = true;
    latch_.Rest();
    stylus_.Rest();
    // When the front end waited, the sleep is only counted; otherwise Sleep advances virtual time
    // or sleeps on the host.
    if (RestForInput(micros)) clock_.CountSleep(micros);
    else clock_.Sleep(micros);
    CheckWatchdog();
}

int Device::OpenFile(DeviceFile file) {
    // A real descriptor number, so device files never collide with the engine's real files.
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd >= 0) files_[fd] = file;
    return fd;
}

bool Device::IsDeviceFile(int fd, DeviceFile* file) const {
    auto it = files_.find(fd);
    if (it == files_.end()) return false;
    if (file) *file = it->second;
    return true;
}

void Device::CloseFile(int fd) {
    // Erased before closing, so a number reused after the close is not taken for a device file.
    files_.erase(fd);
    ::close(fd);
}

void Device::CheckWatchdog() {
    // Applies only on the virtual clock. The process ends with kExitTimeLimit, and _Exit skips the
    // exit handlers.
    if (!clock_.IsVirtual() || clock_.PeekElapsedMicros() <= timeLimitMicros_) return;
    const std::string waiting = frontEnd_ ? frontEnd_->Waiting() : std::string();
    log_->Line("watchdog: the run passed its virtual time limit of %g s after %llu frames%s%s; ending it",
               settings_.timeLimitSeconds, static_cast<unsigned long long>(frames_), waiting.empty() ? "" : ", ",
               waiting.c_str());
    // What the program printed goes out within the quit's bound, but never holds the exit.
    RequestQuit();
    FinishQuitOutput(AfterQuitOutput::kDiscard);
    std::fflush(stdout);  // a device made without the quit's output (a test's): as plain stdio
    std::_Exit(kExitTimeLimit);
}

void Device::NoteSilent(const char* why) {
    // The reason is logged only once per device.
    if (silentNoted_) return;
    silentNoted_ = true;
    // SDL's reason may quote SDL_AUDIODRIVER.
    log_->Line("no sound: %s; the game plays silent", why && *why ? Echoed(why).c_str() : "the mixer did not open");
}

}  // namespace vgp2x

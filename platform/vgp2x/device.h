// The one virtual GP2X: upper memory with the frame buffers, the I/O and blitter register blocks,
// the display latch, buttons and stylus, the identity EEPROM and drive, the device files, the
// clock and the log. Created on first use from the VGP2X_* settings and never destroyed (the
// screen's clean-up still writes registers at process exit). The engine reaches it only through
// the OS-call facade (os_calls.h); tests and front ends use it directly.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/vgp2x/button_latch.h"
#include "platform/vgp2x/clock.h"
#include "platform/vgp2x/device_log.h"
#include "platform/vgp2x/front_end.h"
#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/registers.h"
#include "platform/vgp2x/settings.h"
#include "platform/vgp2x/touch_calibration.h"

namespace vgp2x {

enum class DeviceFile { kMem, kMmuHack, kGpio, kTouch, kDrive };

class Device {
public:
    // The process's device, made from the environment on first use.
    static Device& Get();
    // Whether the device exists (Get would not make it).
    static bool Exists();
    // Makes the process's device from settings instead of the environment; only before first use
    // (tests call it to stay headless whatever the display). False when the device exists already.
    static bool Configure(const Settings& settings);

    // settingsWarnings: what reading the settings reported, a line each, logged before anything
    // else the device says. host: the host's clocks, which a window run follows (tests move them
    // by hand).
    explicit Device(const Settings& settings, bool withFrontEnd = true, const SettingsWarnings& settingsWarnings = {},
                    Clock::HostClocks host = Clock::kSystemClocks);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const Settings& settings() const { return settings_; }
    Clock& clock() { return clock_; }
    DeviceLog& log() { return *log_; }

    // Upper memory: 32 MB, zeroed at start; physical address p is byte p - kUpperMemPhys.
    uint8_t* memory() { return memory_; }
    // Host address of physical [physical, physical + length), or nullptr outside upper memory.
    uint8_t* PhysicalToHost(uint64_t physical, uint64_t length);

    Registers& ioRegisters() { return *io_; }
    Registers& blitterRegisters() { return *blitter_; }

    // Display: the latch (a write of register 0x2914) shows the buffer at the display address.
    void LatchDisplay();
    uint64_t framesPresented() const { return frames_; }
    uint32_t shownAddress() const { return shownAddress_; }
    const uint16_t* ShownFrame();  // nullptr before the first valid latch
    // Bit 4 of 0x1182 as a read now finds it. On virtual time the display refreshes on a fixed
    // raster: the bit is high for the first twelfth of every refresh period. On the host clock
    // (a window) each period still has one blank, but it begins when the engine waits for it:
    // at the first read that follows one finding the bit low in the same period. The engine's
    // flip then never waits a whole refresh for a blank that began while it was drawing, which
    // against its own 60 Hz frame clock would halve the frame rate; a late start in one period
    // does not delay the next one.
    bool VsyncBitHigh();
    // On the host clock, a read that finds the bit low with this period's blank given already
    // sleeps until shortly before the next period, so the engine's poll of the bit does not keep
    // a desktop core busy.
    void RestBeforeVsync();

    // Buttons and stylus, as the front ends (the window's keys and mouse, the input script) set
    // them: each as it is now, and what a read finds of them (see button_latch.h). The stylus
    // likewise, as one button: a touch read finds it as it is now, or else one click (down and
    // up at a place) that no touch read saw, kept as a button's press is.
    uint32_t buttons() const { return latch_.keys(); }
    void SetButtons(uint32_t word);
    void SetStylus(bool down, int x, int y);
    bool stylusDown() const { return stylusDown_; }
    // No key held, the stylus up and no press kept, as at the device's start (each test of a
    // process that shares one device starts so).
    void ResetInput();
    // How many touch events the engine has read so far.
    uint64_t touchReads() const { return touchReads_; }
    // The model, from the input script's model line: only before the engine opens the touch screen.
    void SetTouchScreen(bool present) { settings_.touchScreen = present; }

    // What the engine says of its next read of the buttons: it looks at these buttons (a read
    // not announced looks at every one), it only watches for a change (a wait's poll), or it only
    // checks these buttons and acts on nothing a look would take (the quit check).
    void LookAtButtons(uint32_t buttons) {
        nextLook_ = buttons;
        nextRead_ = ButtonRead::kLook;
    }
    void WatchButtons() { nextRead_ = ButtonRead::kWatch; }
    void PeekAtButtons(uint32_t buttons) {
        nextLook_ = buttons;
        nextRead_ = ButtonRead::kPeek;
    }
    // The engine begins a wait for input: no press of a button or the stylus let go before the
    // last frame was shown is kept.
    void InputWaitBegins();

    // What the device files answer.
    uint32_t ReadButtonWord();           // /dev/GPIO, never blocks
    void ReadTouchEvent(uint8_t* event); // /dev/touchscreen/wm97xx: 16 bytes
    const TouchCalibration& calibration() const { return calibration_; }
    bool FillDriveIdentity(uint8_t* block);  // false when no drive is configured

    // Sleeps of the engine. Only the thread that made the device moves virtual time; other
    // threads (the network thread) sleep on the host clock.
    void Sleep(uint64_t micros);
    // The engine waits for input and polls it again after `micros`; it is blocked in a wait from
    // then until it shows a frame. On the host clock, once it has shown nothing for two refresh
    // periods, the front end waits for input instead, until the first refresh boundary after the
    // time asked for or the first change of the input (a press or release, a touch or lift):
    // never shorter than asked, and no busy core while the engine waits for a key.
    void AwaitInput(uint64_t micros);
    bool EngineBlocked() const { return waiting_; }

    // Descriptor table of the device files handed out by the facade.
    int OpenFile(DeviceFile file);
    bool IsDeviceFile(int fd, DeviceFile* file) const;
    void CloseFile(int fd);

    // Ends the process when headless virtual time passed the time limit.
    void CheckWatchdog();

    // The mixer could not open: says once that the game plays without sound.
    void NoteSilent(const char* why);

private:
    void InputRead();
    // On the host clock, while the engine is blocked and has shown nothing for two refresh
    // periods: lets the front end wait for input until the first refresh boundary at least
    // `minimum` microseconds away. False when nothing waited. When frames are logged, the first
    // rest after a frame is logged too ("waiting for input after frame N"): a test driving a
    // window knows from it that the screen waits for a key.
    bool RestForInput(uint64_t minimum);

    Settings settings_;
    Clock clock_;
    std::unique_ptr<DeviceLog> log_;
    uint8_t* memory_ = nullptr;
    std::unique_ptr<Registers> io_;
    std::unique_ptr<Registers> blitter_;
    std::unique_ptr<FrontEnd> frontEnd_;
    TouchCalibration calibration_ = kDefaultTouchCalibration;
    std::map<int, DeviceFile> files_;
    uint64_t frames_ = 0;
    uint32_t shownAddress_ = 0;
    ButtonLatch latch_{kStickDirections};
    enum class ButtonRead { kLook, kWatch, kPeek };
    uint32_t nextLook_ = ButtonLatch::kEveryButton;
    ButtonRead nextRead_ = ButtonRead::kLook;
    bool stylusDown_ = false;
    ButtonLatch stylus_;  // the stylus as one button
    uint16_t stylusRawX_ = 0, stylusRawY_ = 0;
    uint16_t liftedRawX_ = 0, liftedRawY_ = 0;  // where it was last lifted: a kept click's place
    uint64_t touchReads_ = 0;
    bool waiting_ = false;      // blocked in a wait for input since the last frame shown
    uint64_t presentedAt_ = 0;  // elapsed microseconds at the last frame shown
    bool waitLogged_ = false;   // "waiting for input" logged since that frame (with the frames)
    uint64_t timeLimitMicros_ = 0;
    // The host clock's blanks: the period whose blank was given, when it began, and the period
    // of the last read that found the bit low.
    int64_t blankPeriod_ = -1;
    uint64_t blankStart_ = 0;
    int64_t lowPeriod_ = -1;
    bool quitNoted_ = false;
    bool silentNoted_ = false;
    std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace vgp2x

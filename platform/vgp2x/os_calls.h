// The OS-call facade of the virtual GP2X: the calls the engine makes for device things, with the
// same arguments and results as the C library's. Device paths (/dev/mem, /dev/mmuhack,
// /dev/GPIO, /dev/touchscreen/wm97xx, /dev/hda, /etc/pointercal) are answered by the virtual
// device; every other path and descriptor passes straight through to the OS. The insmod of the
// MMU hack and the exec of the GP2X menu are logged and refused. Leans on device.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>

#include "platform/vgp2x/registers.h"

namespace vgp2x {

// open(2), read(2), write(2), close(2), ioctl(2), stat(2) and fopen(3). A device descriptor is a
// real descriptor number (of /dev/null) that the device remembers, so it never collides with a
// real file. Failures return -1 (nullptr for Fopen) with errno set, as the C library does.
int Open(const char* path, int flags, mode_t mode = 0);
ssize_t Read(int fd, void* buffer, size_t count);
ssize_t Write(int fd, const void* buffer, size_t count);
int Close(int fd);
int Ioctl(int fd, unsigned long request, void* argument);
int Stat(const char* path, struct stat* out);
FILE* Fopen(const char* path, const char* mode);

// mmap(2) of /dev/mem (the descriptor Open("/dev/mem") gave): the physical range must lie in the
// 32 MB of upper memory; the result points into the device's memory, so two mappings of the
// same physical bytes alias as on the device. MAP_FAILED (errno EINVAL) for any other range.
// Other descriptors pass through to mmap.
void* Mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset);
int Munmap(void* address, size_t length);

// Mapping a register block of /dev/mem: physical kIoRegsPhys (up to 64 KB) gives the I/O
// registers, kBlitterRegsPhys (up to 256 bytes) the blitter registers. nullptr (errno EINVAL)
// for anything else or a descriptor that is not /dev/mem.
Registers* MapRegisters(int fd, uint32_t physical, uint32_t length);

// system(3): "/sbin/insmod ..." is logged and refused (returns a failed exit status, 256);
// "sync" is waited for at most kSyncWait (bounded_command.h; -1 with ETIMEDOUT after it, said
// in the log) and runs with /dev/null as its standard files, so a sync left running holds no
// output open; every other command is run by the OS.
int System(const char* command);

// execl(3) with one argument: an exec of the GP2X menu (a path whose last component starts with
// "gp2xmenu") is logged and refused with -1 and errno ENOENT; any other path is executed, after
// a quit with the standard output and error the run had (quit_output.h), and when that fails the
// run's output goes on as before.
int Execl(const char* path, const char* argument0);

// Time: gettimeofday(2), time(2), SDL_GetTicks (milliseconds since the device started),
// nanosleep(2) and usleep(3). Headless, time is virtual (see clock.h); in a window it is the
// host's monotonic clock, and only time(2), the calendar date, reads the host's wall clock.
int GetTimeOfDay(struct timeval* out, void* timezone = nullptr);
time_t Time(time_t* out);
uint32_t GetTicks();
int NanoSleep(const struct timespec* request, struct timespec* remaining);
int USleep(useconds_t microseconds);

// What the engine's input reads are for, which the reads themselves cannot tell the device
// (button_latch.h says what a read finds). LookAtButtons: the next read of /dev/GPIO looks at
// these button bits: besides every button as it is now, it shows a press of each of them that no
// read saw and no later press overtook, within its life, and takes it (a read not announced looks
// at every button). WatchButtons: the next read only watches for a change (a wait's poll): it
// shows the presses not taken yet and takes none. PeekAtButtons: the next read finds what a look
// at these bits would and changes nothing (the quit check, which acts on both volume keys alone,
// so a single key's press stays for the program's own look). BeginInputWait: a wait for input
// begins; no press let go before its screen was shown is kept. AwaitInput: nanosleep(2) of a wait
// for input between two polls; the device may rest until the input changes.
void LookAtButtons(uint32_t buttons);
void WatchButtons();
void PeekAtButtons(uint32_t buttons);
void BeginInputWait();
int AwaitInput(const struct timespec* request);

// The SD card's mount ("/mnt/sd/" on the device), where the engine writes its temporary files: the
// host folder that stands for it, ending in '/'; empty when it could not be made.
const std::string& SdCardMount();

// The program's own end has begun (its shutdown): a quit signal's grace no longer runs, so the
// saves finish; a second signal still ends the process at once.
void EndUnderWay();
// The program ends because the quit keys are held: from now on its output is bounded as after a
// quit signal (quit_output.h).
void QuitKeysHeld();
// The process ends now by _Exit (exit does this itself, last): after a quit, what the program
// printed is passed on within the quit's bound before this returns; nothing printed later can
// wait. Nothing when no quit came.
void EndingNow();

// The program's first line: holds the quit signals until the device's handlers are in, and
// calling it links in the constructor that holds them before any other of the program's own code
// runs (defined beside that constructor, so a program that never calls it is not held).
void HoldQuitSignalsFromStart();

// Sound: SDL_InitSubSystem(SDL_INIT_AUDIO), with its result, for the mixer. The device is made
// first: for a headless run it chooses SDL's dummy audio driver unless the user named one.
int InitAudio();
// The mixer could not open: the device's log says once, with why, that the program plays silent.
void NoteSilent(const char* why);

// A line of the engine's own in the device log, from any thread. Before the device exists (a
// program that never touched it) the line goes to standard error as the log's would, and no
// device is made for it.
void LogLine(const char* line);

}  // namespace vgp2x

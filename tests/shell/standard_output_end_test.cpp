// What a program printed, and its saves, at each way its run ends, into each kind of output. A
// normal end and a runtime error wait for their reader as plain stdio does: every line arrives,
// in the order written, through puts and std::cout alike, after a freopen too, with standard
// error closed, and with an end's "sync" that never finishes. A quit (a signal, the quit keys)
// never waits on the output: into a pipe nobody reads, or as a background job stopped on its
// terminal, the run still ends by its own quit with status 0, and the saves are on disk. Past a
// quit's bound what does not fit is dropped in whole lines and the device log says how many
// bytes, also when the end comes after the bound; after a quit, a program that fails to start
// leaves the run printing as before. A reader stalled across a quit that comes back while the
// exit handlers print gets no line spliced from two, nor a device log line inside a program
// line. The program is tests/programs/print_probe.cpp, started as a process of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/clear_device_settings.h"

namespace {

enum class End { kNormal, kError, kSignal, kQuitKeys };

enum class Output {
    kFile,             // standard output a file
    kFreopen,          // the program sends standard output to a file with freopen once started
    kSlowPipe,         // a pipe read only once a print waits for it
    kSlowPipeNoError,  // the same, standard error closed
    kNeverReadPipe,    // standard output and error a pipe that is never read
    kStoppedTerminal,  // a terminal with tostop, the program a background job: stopped at a print
                       // once its saves are to do
    kPipeReadSlowly,   // a pipe read 4 KiB a millisecond, slower than the program prints
    kStalledPipe,      // a pipe not read while a print waits for it, across a quit, until the
                       // program's exit handlers are about to print, 1.5 s after the quit
};

struct OutputRow {
    const char* name;
    End end;
    Output output;
    long lines;
    const char* way;  // how the program prints (print_probe.cpp)
    bool stalledSync = false;
    bool logOnOutput = false;  // no VGP2X_LOG, standard error the same pipe as standard output
};

void PrintTo(const OutputRow& row, std::ostream* out) { *out << row.name; }

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the process sleeps in a write to a pipe: its print waits for the reader.
bool WaitsInPipeWrite(pid_t pid) {
    return FileText("/proc/" + std::to_string(pid) + "/wchan").find("pipe_write") != std::string::npos;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Reads what is there on fd (at most `most` bytes), waiting at most waitMillis for it; false at
// its end.
bool ReadWhatIsThere(int fd, std::string& into, int waitMillis, size_t most = 65536) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, waitMillis) != 1) return true;
    char buffer[65536];
    const ssize_t got = read(fd, buffer, std::min(most, sizeof buffer));
    if (got <= 0) return false;
    into.append(buffer, static_cast<size_t>(got));
    return true;
}

class StandardOutputEnd : public testing::TestWithParam<OutputRow> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorbel-output-end-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::ofstream(folder_ + "/settings.ini", std::ios::binary) << "[player]\r\nlevel=1\r\n";
        std::ofstream(folder_ + "/lines.txt") << "first\r\nold second\r\n";
        std::ofstream(folder_ + "/channel.txt") << "old channel text\r\n";
        std::ofstream(folder_ + "/quit.script") << "wait 30\nquit\n";  // once the program printed
    }
    void TearDown() override {
        const std::string pid = FileText(folder_ + "/bin/sync.pid");
        if (!pid.empty()) kill(std::stoi(pid), SIGKILL);
        std::filesystem::remove_all(folder_);
    }

    // In the child: the settings, the output and the program.
    [[noreturn]] void Exec(int out) {
        const OutputRow row = GetParam();
        ClearDeviceSettings();
        setenv("VGP2X_MODE", "headless", 1);
        if (!row.logOnOutput) setenv("VGP2X_LOG", (folder_ + "/device.log").c_str(), 1);
        setenv("VGP2X_TIME_LIMIT", "10000000", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (row.end == End::kQuitKeys) setenv("VGP2X_SCRIPT", (folder_ + "/quit.script").c_str(), 1);
        if (row.stalledSync) {
            // A "sync" first on the PATH that never finishes, deaf to SIGINT and SIGTERM.
            const std::string bin = folder_ + "/bin";
            std::filesystem::create_directory(bin);
            std::ofstream(bin + "/sync") << "#!/bin/sh\ntrap '' INT TERM HUP\necho $$ > \"$0.pid\"\nexec sleep 600\n";
            std::filesystem::permissions(bin + "/sync", std::filesystem::perms::owner_all);
            setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
        }
        const int err = open((folder_ + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) != 1 || dup2(err, 2) != 2) _exit(80);
        if ((row.output == Output::kNeverReadPipe || row.logOnOutput) && dup2(out, 2) != 2) _exit(80);
        if (row.output == Output::kSlowPipeNoError) close(2);
        const char* build = std::getenv("QUORBEL_BINARY_DIR");
        const std::string program = std::string(build ? build : QUORBEL_BINARY_DIR_PATH) + "/tests/print_probe";
        const std::string end = row.end == End::kNormal ? "normal" : row.end == End::kError ? "error" : "quit";
        const std::string lines = std::to_string(row.lines);
        execl(program.c_str(), "print_probe", folder_.c_str(), end.c_str(), lines.c_str(), row.way,
              static_cast<char*>(nullptr));
        _exit(81);
    }

    // In the child, for kStoppedTerminal: a session on the terminal slave, the program a
    // background job in it (which sets tostop); once the job has stopped, it is sent SIGTERM and
    // SIGCONT. The program's exit status, or 100 plus the signal that ended it.
    int RunStoppedJob(const char* slave) {
        if (setsid() < 0) return 82;
        const int terminal = open(slave, O_RDWR);  // the session's controlling terminal
        if (terminal < 0) return 82;
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            Exec(terminal);
        }
        setpgid(job, job);
        alarm(60);
        int status = 0;
        if (waitpid(job, &status, WUNTRACED) != job || !WIFSTOPPED(status)) return 83;
        kill(job, SIGTERM);
        kill(job, SIGCONT);
        while (waitpid(job, &status, 0) == job && WIFSTOPPED(status)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    }

    std::string folder_;
};

// The program's own lines and the end's, in order, of all it printed (the engine's trace left out).
std::string ProgramLines(const std::string& output) {
    std::istringstream in(output);
    std::string lines;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("out ", 0) == 0 || line.rfind("failed to call: ", 0) == 0 || line == "Init OK" ||
            line == "last" || line == "shutdown" || line == "exit") {
            lines += line + "\n";
        }
    }
    return lines;
}

// "" when got is want, else the line count and the first line that differs (the texts run to
// 100,000 lines).
std::string Difference(const std::string& got, const std::string& want) {
    if (got == want) return "";
    std::istringstream a(got), b(want);
    std::string x, y;
    for (long line = 1;; ++line) {
        const bool moreGot = static_cast<bool>(std::getline(a, x));
        const bool moreWant = static_cast<bool>(std::getline(b, y));
        if (moreGot != moreWant || x != y) {
            return std::to_string(Occurrences(got, "\n")) + " lines, not " + std::to_string(Occurrences(want, "\n")) +
                   "; line " + std::to_string(line) + " is \"" + (moreGot ? x : "(none)") + "\", not \"" +
                   (moreWant ? y : "(none)") + "\"";
        }
    }
}

// Those lines as plain stdio writes them.
std::string ExpectedLines(const OutputRow& row, const std::string& folder) {
    std::string text = row.output == Output::kFreopen ? "" : "Init OK\n";
    for (long line = 0; line < row.lines; ++line) text += "out " + std::to_string(line) + "\n";
    text += "last\nshutdown\n";
    if (std::string(row.way) == "execute") text += "failed to call: " + folder + "/no-such-program\nshutdown\n";
    return text + "exit\nshutdown\nexit\n";
}

// What the device log says was dropped of standard output, in bytes, all told.
unsigned long long NotedDroppedOutput(const std::string& log) {
    static const std::string kNote = "vgp2x: standard output did not take the program's output in time after the quit; ";
    unsigned long long bytes = 0;
    for (size_t at = log.find(kNote); at != std::string::npos; at = log.find(kNote, at + 1)) {
        bytes += std::stoull(log.substr(at + kNote.size()));
    }
    return bytes;
}

// The text's lines, the last one also without its line end.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// For a "stall" program's output: every line is as printed, a device log line or a program line,
// never two spliced; a program line cut short (its head went before the quit, its rest could not
// follow) ends what the program's text gets. Its numbered lines are "L" or "A", 8 digits and x up
// to lineBytes.
void ExpectNoLineSpliced(const std::string& out, size_t lineBytes) {
    bool cut = false;
    for (const std::string& line : Lines(out)) {
        const std::string shown = line.substr(0, 120);
        if (line.rfind("vgp2x: ", 0) == 0) continue;
        EXPECT_EQ(line.find("vgp2x: "), std::string::npos) << "a log line inside a program line: " << shown;
        EXPECT_FALSE(cut) << "program text after a line cut short: " << shown;
        const bool numbered = line.size() > 9 && (line[0] == 'L' || line[0] == 'A') &&
                              line.find_first_not_of("0123456789", 1) == 9;
        if (!numbered) {
            EXPECT_EQ(line.find("xxxx"), std::string::npos) << "a line spliced from two: " << shown;
            continue;
        }
        EXPECT_EQ(line.find_first_not_of('x', 9), std::string::npos) << "a line spliced from two: " << shown;
        EXPECT_LE(line.size(), lineBytes) << shown;
        cut = line.size() < lineBytes;
    }
}

// For a program whose lines come after the quit's bound ("late"): all that was printed is the
// first end's lines, the late lines, the first end's lines again but for its saves' ("shutdown",
// then from the folder search to "exit"), and last the surface's clean-up, "Cleaning up..." with
// no line end. What arrived is whole lines of it, in order (none cut, none spliced from two), and
// the device log says exactly how many bytes of the rest were dropped.
void ExpectWholeLinesAndTheRestSaid(const OutputRow& row, const std::string& out, const std::string& log) {
    const size_t end = out.find("\nshutdown\n");
    ASSERT_NE(end, std::string::npos) << out.substr(0, 2000);
    const size_t search = out.find("\nget pid\n", end);
    const size_t exit = out.find("\nexit\n", end);
    ASSERT_TRUE(search != std::string::npos && exit != std::string::npos) << out.substr(0, 2000);
    std::string printed = out.substr(0, exit + 6);
    const std::string again = "shutdown\n" + out.substr(search + 1, exit + 6 - (search + 1));
    for (long line = 0; line < row.lines; ++line) printed += "out " + std::to_string(line) + "\n";
    printed += again + "Cleaning up...";
    const std::vector<std::string> got = Lines(out), all = Lines(printed);
    size_t at = 0;
    for (const std::string& line : got) {
        while (at < all.size() && all[at] != line) ++at;
        ASSERT_LT(at, all.size()) << "\"" << line << "\" was never printed so, or not in this order";
        ++at;
    }
    EXPECT_LT(out.size(), printed.size()) << "nothing was dropped: the output took it all";
    EXPECT_EQ(NotedDroppedOutput(log), printed.size() - std::min(out.size(), printed.size())) << log;
}

TEST_P(StandardOutputEnd, KeepsWhatTheReaderTakesAndTheSaves) {
    const OutputRow row = GetParam();
    int ends[2] = {-1, -1};
    int master = -1;
    std::string slave;
    std::string out;
    if (row.output == Output::kStoppedTerminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave = ptsname(master);
    } else if (row.output != Output::kFile && row.output != Output::kFreopen) {
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    }
    ChildProcess program;
    ASSERT_TRUE(program.Start([&] {
        if (row.output == Output::kStoppedTerminal) return RunStoppedJob(slave.c_str());
        int fd = ends[1];
        if (row.output == Output::kFile) fd = open((folder_ + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (row.output == Output::kFreopen) fd = open("/dev/null", O_WRONLY);
        Exec(fd);
    }));
    if (ends[1] >= 0) close(ends[1]);

    if (row.output == Output::kSlowPipe || row.output == Output::kSlowPipeNoError) {
        // A reader that comes late: nothing is read until a print waits for it (or the program
        // ended), then everything, up to the end of the output.
        program.WaitUntil([&] { return WaitsInPipeWrite(program.pid()); }, 60);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ReadWhatIsThere(ends[0], out, 100) && std::chrono::steady_clock::now() < until) {
        }
        EXPECT_LT(std::chrono::steady_clock::now(), until) << "the output stayed open after the end";
    }
    if (row.output == Output::kPipeReadSlowly) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ReadWhatIsThere(ends[0], out, 100, 4096) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (row.output == Output::kNeverReadPipe || row.output == Output::kStalledPipe) {
        // Ready once the pipe is full: the program's print waits in it.
        ASSERT_TRUE(program.WaitUntil([&] { return WaitsInPipeWrite(program.pid()); }, 60));
    }
    if (row.output == Output::kFile && row.end == End::kSignal) {
        // Ready once its lines are out: it presents frames.
        ASSERT_TRUE(program.WaitUntil(
            [&] { return FileText(folder_ + "/out.txt").find("last\n") != std::string::npos; }, 60));
    }
    if (row.end == End::kSignal && row.output != Output::kStoppedTerminal) {
        ASSERT_TRUE(program.Signal(SIGTERM));
    }

    if (row.output == Output::kStalledPipe) {
        // Back once the quit's bound passed and the exit handlers are about to print.
        ASSERT_TRUE(program.WaitUntil([&] { return access((folder_ + "/stalled").c_str(), F_OK) == 0; }, 60));
        ReadWhatIsThere(ends[0], out, 100);
        std::ofstream(folder_ + "/resumed").flush();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ReadWhatIsThere(ends[0], out, 100) && std::chrono::steady_clock::now() < until) {
        }
    }

    ASSERT_TRUE(program.Wait(60.0)) << "the program did not end";
    const std::string err = FileText(folder_ + "/err.txt");
    const std::string log = FileText(folder_ + "/device.log");
    EXPECT_TRUE(program.exited()) << "ended by signal " << program.endSignal() << "\n" << err << log;
    EXPECT_EQ(program.status(), row.end == End::kError ? 1 : 0) << err << log;
    if (row.output == Output::kFile || row.output == Output::kFreopen) out = FileText(folder_ + "/out.txt");
    if (row.output == Output::kPipeReadSlowly) {
        ExpectWholeLinesAndTheRestSaid(row, out, log);
    } else if (row.output == Output::kStalledPipe) {
        ExpectNoLineSpliced(out, std::stoul(std::string(row.way).substr(6)));
    } else if (row.output != Output::kNeverReadPipe && row.output != Output::kStoppedTerminal) {
        EXPECT_EQ(Difference(ProgramLines(out), ExpectedLines(row, folder_)), "") << log;
    }
    if (row.end == End::kError && row.output != Output::kSlowPipeNoError) {
        EXPECT_NE(err.find("runtime error 9 at line 0\n"), std::string::npos) << err;
    }
    if (row.stalledSync) {
        EXPECT_EQ(Occurrences(log, "\"sync\" did not finish"), 1u) << log;
    }

    EXPECT_EQ(FileText(folder_ + "/settings.ini"), "[player]\r\nlevel=7\r\n");
    EXPECT_NE(FileText(folder_ + "/lines.txt").find("new second\r\n"), std::string::npos);
    EXPECT_EQ(FileText(folder_ + "/channel.txt"), "new channel text\r\n");
    if (ends[0] >= 0) close(ends[0]);
    if (master >= 0) close(master);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, StandardOutputEnd,
    testing::Values(
        OutputRow{"NormalEndCoutAndPutsToAFile", End::kNormal, Output::kFile, 10, "cout"},
        OutputRow{"NormalEndAfterAFreopen", End::kNormal, Output::kFreopen, 10, "freopen"},
        // 16 blocks of 4096 bytes fill the pipe; the last 2,001 bytes are written by the end.
        OutputRow{"NormalEndIntoASlowPipe", End::kNormal, Output::kSlowPipe, 7626, "puts"},
        OutputRow{"ErrorEndIntoASlowPipe", End::kError, Output::kSlowPipe, 7626, "cout"},
        OutputRow{"NormalEndIntoASlowPipeErrorClosed", End::kNormal, Output::kSlowPipeNoError, 100000, "puts"},
        OutputRow{"NormalEndWithAStalledSync", End::kNormal, Output::kSlowPipe, 10, "puts", true},
        OutputRow{"QuitKeysCoutAndPutsToAFile", End::kQuitKeys, Output::kFile, 10, "cout"},
        OutputRow{"SignalWhileCoutWaitsOnANeverReadPipe", End::kSignal, Output::kNeverReadPipe, 100000, "cout"},
        OutputRow{"SignalWhilePutsWaitsOnANeverReadPipe", End::kSignal, Output::kNeverReadPipe, 100000, "puts"},
        OutputRow{"SignalToAJobStoppedOnItsTerminal", End::kSignal, Output::kStoppedTerminal, 10, "tostop"},
        // 300,000 lines printed as the process exits, 1.5 s after the quit keys.
        OutputRow{"LinesPastTheQuitsBoundIntoASlowReader", End::kQuitKeys, Output::kPipeReadSlowly, 300000, "late"},
        OutputRow{"SignalThenTheNextProgramFailsToStart", End::kSignal, Output::kFile, 10, "execute"},
        // The print waits inside a line when the quit comes; the reader is back after the bound.
        OutputRow{"LinesOf1000BytesStalledAcrossTheQuit", End::kSignal, Output::kStalledPipe, 2000, "stall-1000"},
        OutputRow{"LinesOf100000BytesStalledAcrossTheQuit", End::kSignal, Output::kStalledPipe, 100, "stall-100000"},
        OutputRow{"LogOnTheOutputStalledAcrossTheQuit", End::kSignal, Output::kStalledPipe, 2000, "stall-1000", false,
                  true}),
    [](const testing::TestParamInfo<OutputRow>& row) { return std::string(row.param.name); });

}  // namespace

// A child process for tests that run a program beside the test: started by fork with a body
// whose result is its exit status (or as a shell command), waited for until it shows it is ready,
// sent signals, and waited for with a bound. One still running when the object goes is killed, so
// no test leaves a process behind.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Runs body in a new process, which then ends with body's result. False when fork failed.
    bool Start(const std::function<int()>& body) {
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int result = body();
            std::fflush(nullptr);
            _exit(result);
        }
        return pid_ > 0;
    }

    // Runs a shell command as the process; a command that ends in "exec PROGRAM" (or "exec env
    // ... PROGRAM") makes the program itself the process that signals reach.
    bool StartCommand(const std::string& command) {
        return Start([&command] {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            return 127;
        });
    }

    // Waits up to `seconds` for ready() to hold, polling; false when the time passed or the
    // process ended first. A test waits for a program this way, never for a fixed time.
    bool WaitUntil(const std::function<bool()>& ready, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (ready()) return true;
            if (!running() || Ended() || std::chrono::steady_clock::now() >= until) return ready();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    bool running() const { return pid_ > 0 && !ended_; }
    pid_t pid() const { return pid_; }
    bool Signal(int number) const { return running() && kill(pid_, number) == 0; }

    // Waits up to `seconds` for the end; true when the process ended (see exited, status, endSignal).
    bool Wait(double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (running()) {
            int raw = 0;
            const pid_t got = waitpid(pid_, &raw, WNOHANG);
            if (got == pid_) {
                ended_ = true;
                exited_ = WIFEXITED(raw);
                status_ = exited_ ? WEXITSTATUS(raw) : -1;
                signal_ = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
                break;
            }
            if (got < 0 || std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ended_;
    }

    bool exited() const { return exited_; }
    int status() const { return status_; }   // the exit status; -1 when it did not exit
    int endSignal() const { return signal_; }  // the signal that ended it; 0 when none

private:
    // Whether the process has ended, leaving it to be waited for by Wait.
    bool Ended() const {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
    }

    pid_t pid_ = -1;
    bool ended_ = false;
    bool exited_ = false;
    int status_ = -1;
    int signal_ = 0;
};

// Keeps the calling process (and what it starts) on one processor.
inline bool PinToProcessor(int processor) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// A processor this process may run on; -1 when none can be read.
inline int SomeAllowedProcessor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return -1;
    for (int processor = CPU_SETSIZE - 1; processor >= 0; --processor) {
        if (CPU_ISSET(processor, &set)) return processor;
    }
    return -1;
}

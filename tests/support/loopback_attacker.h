// What the attack tests and the attack benchmark share, without GoogleTest: loopback socket
// addresses, a second loopback address to attack from, threads that flood a host with
// connections that leave at once or stay silent, and the process's resident memory.
#pragma once

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <fstream>
#include <string>
#include <thread>

// 127.0.0.2 in host order: loopback still, but another address than the members'.
constexpr uint32_t kAttackerHost = 0x7F000002;

// An IPv4 socket address; host in host order.
inline sockaddr_in LoopbackEnd(uint32_t host, uint16_t port) {
    sockaddr_in end{};
    end.sin_family = AF_INET;
    end.sin_addr.s_addr = htonl(host);
    end.sin_port = htons(port);
    return end;
}

// Connects to the host from 127.0.0.2 as fast as one thread can, resetting every connection at
// once, so the host's listen queue fills with callers already gone. Stops when told, after a
// million connects or after a minute.
class ConnectFlood {
public:
    explicit ConnectFlood(uint16_t port) : start_(std::chrono::steady_clock::now()) {
        thread_ = std::thread([this, port] { Run(port); });
        while (connects_ < 1000 && !done_) usleep(1000);
    }
    ~ConnectFlood() { Stop(); }
    ConnectFlood(const ConnectFlood&) = delete;
    ConnectFlood& operator=(const ConnectFlood&) = delete;

    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    long connects() const { return connects_; }
    // Over the whole flood; read after Stop.
    double PerSecond() const {
        const std::chrono::duration<double> seconds = end_ - start_;
        return static_cast<double>(connects_) / seconds.count();
    }

private:
    void Run(uint16_t port) {
        const sockaddr_in from = LoopbackEnd(kAttackerHost, 0);
        const sockaddr_in to = LoopbackEnd(INADDR_LOOPBACK, port);
        const linger reset{1, 0};
        const int on = 1;
        while (!stop_ && connects_ < 1000000 && std::chrono::steady_clock::now() - start_ < std::chrono::minutes(1)) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            // The port is picked at connect time, and the reset leaves no TIME_WAIT behind.
            setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from);
            connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            close(fd);
            ++connects_;
        }
        end_ = std::chrono::steady_clock::now();
        done_ = true;
    }

    const std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point end_;
    std::atomic<long> connects_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Connects to the host from one address as fast as one thread can and never sends a byte,
// keeping only its newest `keep` connections open: the host's places for that address stay full
// of silent callers, as behind a NAT where one machine floods. Stops when told or after a minute.
class SilentFlood {
public:
    SilentFlood(uint16_t port, uint32_t from, std::size_t keep) : start_(std::chrono::steady_clock::now()) {
        thread_ = std::thread([this, port, from, keep] { Run(port, from, keep); });
        while (connects_ < 1000 && !done_) usleep(1000);
    }
    ~SilentFlood() { Stop(); }
    SilentFlood(const SilentFlood&) = delete;
    SilentFlood& operator=(const SilentFlood&) = delete;

    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    long connects() const { return connects_; }

private:
    void Run(uint16_t port, uint32_t from, std::size_t keep) {
        const sockaddr_in self = LoopbackEnd(from, 0);
        const sockaddr_in to = LoopbackEnd(INADDR_LOOPBACK, port);
        const linger reset{1, 0};
        const int on = 1;
        std::deque<int> open;
        while (!stop_ && std::chrono::steady_clock::now() - start_ < std::chrono::minutes(1)) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0) break;
            setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            bind(fd, reinterpret_cast<const sockaddr*>(&self), sizeof self);
            connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            open.push_back(fd);
            ++connects_;
            if (open.size() > keep) {
                close(open.front());
                open.pop_front();
            }
        }
        for (const int fd : open) close(fd);
        done_ = true;
    }

    const std::chrono::steady_clock::time_point start_;
    std::atomic<long> connects_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The process's resident memory after handing freed memory back to the system.
inline long ResidentBytes() {
    malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmRSS:") {
            long kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return 0;
}

// Connections that never register a player, from many loopback addresses (127.0.0.10 and on),
// each opened again as soon as the host closes it, so the host's places stay crowded with
// callers that do nothing. One thread drives them all; shared by the tests and the benchmarks.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "loopback_attacker.h"

class PlayerlessCrowd {
public:
    static constexpr uint32_t kFirstAddress = 0x7F00000A;  // 127.0.0.10

    // Starts `addresses` × `perAddress` connections to the host's port.
    PlayerlessCrowd(uint16_t port, int addresses, int perAddress)
        : port_(port), perAddress_(perAddress), fds_(static_cast<std::size_t>(addresses * perAddress), -1) {
        thread_ = std::thread([this] { Run(); });
    }
    ~PlayerlessCrowd() { Stop(); }
    PlayerlessCrowd(const PlayerlessCrowd&) = delete;
    PlayerlessCrowd& operator=(const PlayerlessCrowd&) = delete;

    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int& fd : fds_) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
    }
    // Connects made so far (the first round included).
    long connects() const { return connects_; }

private:
    void Open(std::size_t i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0) return;
        const int on = 1;
        setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
        const sockaddr_in from = LoopbackEnd(kFirstAddress + static_cast<uint32_t>(i) / static_cast<uint32_t>(perAddress_), 0);
        const sockaddr_in to = LoopbackEnd(INADDR_LOOPBACK, port_);
        bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        fds_[i] = fd;
        ++connects_;
    }
    void Run() {
        std::vector<pollfd> entries(fds_.size());
        char sink[256];
        while (!stop_) {
            for (std::size_t i = 0; i < fds_.size(); ++i) {
                if (fds_[i] < 0) Open(i);
                entries[i] = pollfd{fds_[i], POLLIN, 0};
            }
            if (poll(entries.data(), entries.size(), 5) <= 0) continue;
            for (std::size_t i = 0; i < fds_.size(); ++i) {
                if (entries[i].revents == 0 || fds_[i] < 0) continue;
                if (recv(fds_[i], sink, sizeof sink, 0) > 0) continue;
                close(fds_[i]);  // closed by the host (or refused): come back at once
                fds_[i] = -1;
            }
        }
    }

    const uint16_t port_;
    const int perAddress_;
    std::vector<int> fds_;
    std::atomic<long> connects_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

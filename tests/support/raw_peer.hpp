// A raw TCP client of a loopback server, for tests that play a slow, silent or misbehaving peer:
// it sends exactly the bytes it is given, when it is told to, and reads until the server closes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::testing {

class RawPeer {
public:
    // Reads give up after `read_limit` without a byte.
    explicit RawPeer(std::uint16_t port, std::chrono::seconds read_limit = std::chrono::seconds(3)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval limit{static_cast<time_t>(read_limit.count()), 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawPeer() { ::close(fd_); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return connected_; }
    // False once the server has closed the connection.
    bool send(std::string_view bytes) const {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Everything until the server closes (or the read limit passes: then "<open>" is added).
    std::string until_closed() const {
        std::string got;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n == 0) return got;
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? got + "<open>" : got;  // a reset closes too
            got.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Sends `piece` every `every` until the server closes the connection (true) or `give_up`
    // has passed (false). What the server answers meanwhile is dropped.
    bool trickle_until_closed(std::string_view piece, std::chrono::milliseconds every, std::chrono::milliseconds give_up) const {
        const auto end = std::chrono::steady_clock::now() + give_up;
        while (std::chrono::steady_clock::now() < end) {
            if (!send(piece)) return true;
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(every.count())) > 0) {
                char chunk[4096];
                const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
            }
        }
        return false;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

}  // namespace orvane::testing

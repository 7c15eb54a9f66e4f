/*
 * Measures how long a plain TCP connect to host:port takes, trying each resolved address in turn
 * with non-blocking sockets under one shared time budget. The first address that connects ends the
 * probe with the elapsed time. Otherwise the result is the reason the last tried address failed,
 * or a time-out. Each socket is closed right after its attempt, so nothing is ever sent.
 */
#include "server/url_probe.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wendrake::devcore {

std::expected<std::chrono::milliseconds, std::string> probeTcp(const std::string &host, uint32_t port,
                                                               std::chrono::milliseconds limit)
{
    using clock = std::chrono::steady_clock;
    // A zero or out-of-range port is refused before any name lookup.
    if (host.empty() || port == 0 || port > 65535)
        return std::unexpected("no server address");
    const auto begin = clock::now();
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0)
        return std::unexpected(std::string("cannot resolve ") + host + ": " + gai_strerror(rc));
    std::string failure = "no address";
    for (addrinfo *a = found; a; a = a->ai_next) {
        // Budget left for this address: with a 500 ms limit and 320 ms already spent on the lookup
        // and on earlier addresses, poll below gets 180 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - (clock::now() - begin));
        if (left.count() <= 0) {
            failure = "timed out";
            break;
        }
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        int error = 0;
        if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                const int ready = poll(&p, 1, static_cast<int>(left.count()));
                // A poll result of 0 means the budget ran out; otherwise SO_ERROR holds the
                // connect's outcome, 0 on success.
                if (ready == 0) {
                    error = ETIMEDOUT;
                } else {
                    socklen_t size = sizeof error;
                    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
                }
            }
        }
        close(fd);
        if (error == 0) {
            freeaddrinfo(found);
            return std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - begin);
        }
        // Only the reason from the last failing address reaches the result.
        failure = error == ETIMEDOUT ? "timed out" : std::strerror(error);
    }
    freeaddrinfo(found);
    return std::unexpected(failure);
}

} // namespace wendrake::devcore

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace wendrake::devcore {

// An owned socket, closed when dropped.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket &&other) noexcept : fd_(other.release()) {}
    Socket &operator=(Socket &&other) noexcept;
    ~Socket();
    int get() const { return fd_; }
    int release();
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

using Millis = std::chrono::milliseconds;

// Waits for the socket to turn readable (or writable); false on time-out.
bool waitFor(int fd, bool readable, Millis limit);
bool writeAll(int fd, const void *data, size_t size);
// At most `size` bytes within `limit`: 0 at the end of the stream, -1 on error or time-out.
long readSome(int fd, void *data, size_t size, Millis limit);

// A TCP connection to host:port (names resolved here).
std::expected<Socket, std::string> connectTcp(const std::string &host, uint32_t port, Millis limit);
// A loopback port nobody listens on at the moment of asking.
std::expected<uint16_t, std::string> freeLoopbackPort();

// SOCKS5 CONNECT on an open connection to a SOCKS5 server without authentication.
std::expected<void, std::string> socksConnect(int fd, const std::string &host, uint32_t port, Millis limit);
// A connection to host:port through the SOCKS5 server on 127.0.0.1:socksPort.
std::expected<Socket, std::string> connectThrough(uint16_t socksPort, const std::string &host, uint32_t port,
                                                  Millis limit);

struct Url {
    bool tls = false;
    std::string host;
    uint32_t port = 0;
    std::string target; // path and query
};
std::expected<Url, std::string> parseUrl(const std::string &text);

struct Fetched {
    int status = 0;
    Millis firstByte{0};   // from the start until the status line came
    size_t bodyBytes = 0;  // what arrived after the header, up to the limit
    double seconds = 0;    // from the start to the end of the body
    std::string body;      // kept only when asked
};
// GET `url` through the SOCKS5 server on 127.0.0.1:socksPort, reading up to
// `maxBody` bytes of the answer; a connection that ends before a status line
// is a failure, whatever the proxy's SOCKS reply said.
// With `uploadBytes` it is a POST of that many bytes instead.
std::expected<Fetched, std::string> fetchThrough(uint16_t socksPort, const std::string &url, Millis limit,
                                                 size_t maxBody = 0, bool keepBody = false, size_t uploadBytes = 0);

} // namespace wendrake::devcore

/*
 * Networking over non-blocking sockets with deadlines: TCP connect, a SOCKS5 CONNECT handshake, a
 * URL parser, and one HTTP/1.1 request through a local SOCKS port, optionally over verified TLS.
 * Each operation fixes an end time once and gives every step the time left via leftUntil, so one
 * limit covers resolving, connecting, the handshake and the whole response. Socket owns each
 * descriptor and closes it when destroyed; Channel borrows one for plain or TLS traffic.
 * fetchThrough drives the chain: parseUrl, then connectThrough (connectTcp, then socksConnect),
 * then startTls when needed, the request, and reading until the body ends or is capped.
 */
#include "server/proxy_client.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wendrake::devcore {
namespace {

using clock = std::chrono::steady_clock;

// Time left before end, clamped at zero, so a passed deadline turns each wait into an immediate
// check rather than a negative poll timeout, which would wait forever.
Millis leftUntil(clock::time_point end)
{
    return std::max(Millis(0), std::chrono::duration_cast<Millis>(end - clock::now()));
}

// Loops until size bytes arrive; a timeout (-1) or a closed peer (0) returns false and leaves
// whatever arrived in data.
bool readExactly(int fd, void *data, size_t size, clock::time_point end)
{
    auto *out = static_cast<char *>(data);
    while (size > 0) {
        const long got = readSome(fd, out, size, leftUntil(end));
        if (got <= 0)
            return false;
        out += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// Plain or TLS reads and writes over one connection.
class Channel {
public:
    // Borrows the descriptor: the destructor frees only the TLS objects and leaves closing to the
    // owning Socket.
    explicit Channel(int fd) : fd_(fd) {}
    ~Channel()
    {
        if (ssl_)
            SSL_free(ssl_);
        if (context_)
            SSL_CTX_free(context_);
    }

    // After this succeeds, read and write go through TLS. The peer certificate is verified against
    // the default trust paths and against host through SSL_set1_host, and host is also sent as
    // SNI.
    std::expected<void, std::string> startTls(const std::string &host, clock::time_point end)
    {
        context_ = SSL_CTX_new(TLS_client_method());
        if (!context_)
            return std::unexpected(std::string("cannot set up TLS"));
        SSL_CTX_set_default_verify_paths(context_);
        SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, fd_);
        SSL_set_tlsext_host_name(ssl_, host.c_str());
        SSL_set1_host(ssl_, host.c_str());
        // The socket is non-blocking, so SSL_connect returns WANT_READ or WANT_WRITE until the
        // handshake can advance; each time, the loop waits for that direction within the deadline
        // and retries.
        for (;;) {
            const int rc = SSL_connect(ssl_);
            if (rc == 1)
                return {};
            const int error = SSL_get_error(ssl_, rc);
            if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) ||
                !waitFor(fd_, error == SSL_ERROR_WANT_READ, leftUntil(end))) {
                // Adds the reason of the oldest queued OpenSSL error; when the queue is empty,
                // only the bare message is returned.
                const unsigned long code = ERR_get_error();
                return std::unexpected(std::string("TLS handshake failed") +
                                       (code ? std::string(": ") + ERR_reason_error_string(code) : std::string()));
            }
        }
    }

    bool write(const std::string &data)
    {
        if (!ssl_)
            return writeAll(fd_, data.data(), data.size());
        // Repeats until every byte is accepted; any non-positive SSL_write result returns false.
        size_t done = 0;
        while (done < data.size()) {
            const int rc = SSL_write(ssl_, data.data() + done, static_cast<int>(data.size() - done));
            if (rc <= 0)
                return false;
            done += static_cast<size_t>(rc);
        }
        return true;
    }

    // Returns the bytes read, 0 when the peer closed (TLS close_notify or plain end of stream),
    // and -1 on error or once end has passed.
    long read(char *data, size_t size, clock::time_point end)
    {
        if (!ssl_)
            return readSome(fd_, data, size, leftUntil(end));
        for (;;) {
            // SSL_read is tried before any poll, because decrypted bytes may already be buffered
            // inside OpenSSL while the socket itself has nothing to read.
            const int rc = SSL_read(ssl_, data, static_cast<int>(size));
            if (rc > 0)
                return rc;
            const int error = SSL_get_error(ssl_, rc);
            if (error == SSL_ERROR_ZERO_RETURN)
                return 0;
            if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) ||
                !waitFor(fd_, error == SSL_ERROR_WANT_READ, leftUntil(end)))
                return -1;
        }
    }

private:
    int fd_;
    SSL_CTX *context_ = nullptr;
    SSL *ssl_ = nullptr;
};

} // namespace

// Closes the descriptor held so far before taking the other's; the self check keeps a self-move
// from closing the descriptor it would keep.
Socket &Socket::operator=(Socket &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Socket::~Socket()
{
    if (fd_ >= 0)
        close(fd_);
}

// Gives up ownership: the caller must close the returned descriptor, and this Socket becomes empty
// (-1).
int Socket::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

// True when poll reports the descriptor ready, which also covers error and hang-up, so callers
// then meet the failure in recv or send. A signal restarts the wait with the full limit.
bool waitFor(int fd, bool readable, Millis limit)
{
    pollfd p{fd, static_cast<short>(readable ? POLLIN : POLLOUT), 0};
    for (;;) {
        const int rc = poll(&p, 1, static_cast<int>(limit.count()));
        if (rc < 0 && errno == EINTR)
            continue;
        return rc > 0;
    }
}

bool writeAll(int fd, const void *data, size_t size)
{
    const auto *in = static_cast<const char *>(data);
    while (size > 0) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
        const ssize_t rc = send(fd, in, size, MSG_NOSIGNAL);
        if (rc < 0 && errno == EINTR)
            continue;
        // On a non-blocking socket, a full send buffer waits up to 30 seconds for room each time
        // it fills, apart from any caller deadline.
        if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, false, Millis(30000)))
                return false;
            continue;
        }
        if (rc <= 0)
            return false;
        in += rc;
        size -= static_cast<size_t>(rc);
    }
    return true;
}

// Waits up to limit, then makes one recv. The result is -1 on timeout or error, 0 on orderly
// close, or a byte count that may be below size.
long readSome(int fd, void *data, size_t size, Millis limit)
{
    if (!waitFor(fd, true, limit))
        return -1;
    for (;;) {
        const ssize_t rc = recv(fd, data, size, 0);
        if (rc < 0 && errno == EINTR)
            continue;
        return rc;
    }
}

std::expected<Socket, std::string> connectTcp(const std::string &host, uint32_t port, Millis limit)
{
    // The port arrives as 32 bits, so out-of-range values from parsing are rejected here.
    if (host.empty() || port == 0 || port > 65535)
        return std::unexpected(std::string("no server address"));
    const auto end = clock::now() + limit;
    addrinfo hints{};
    // No family is set, so both IPv4 and IPv6 addresses come back and are tried in resolver order.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0)
        return std::unexpected(std::string("cannot resolve ") + host + ": " + gai_strerror(rc));
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
    std::string failure = "no address for " + host;
    // All addresses share the one deadline computed above, so a slow first address leaves less
    // time for the rest; the last failure's message is the one returned.
    for (addrinfo *a = found; a; a = a->ai_next) {
        Socket fd(socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (!fd)
            continue;
        int error = 0;
        // A non-blocking connect normally returns EINPROGRESS. Writability then marks completion,
        // and SO_ERROR holds the result, 0 on success.
        if (connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                if (!waitFor(fd.get(), false, leftUntil(end))) {
                    error = ETIMEDOUT;
                } else {
                    socklen_t size = sizeof error;
                    getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size);
                }
            }
        }
        if (error == 0) {
            const int on = 1;
            // Turns off Nagle's delay so the small handshake and request writes go out at once.
            // The returned socket stays non-blocking.
            setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return fd;
        }
        failure = "connect to " + host + ":" + std::to_string(port) + ": " +
                  (error == ETIMEDOUT ? std::string("timed out") : std::strerror(error));
    }
    return std::unexpected(failure);
}

std::expected<uint16_t, std::string> freeLoopbackPort()
{
    Socket fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (!fd || bind(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        getsockname(fd.get(), reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return std::unexpected(std::string("no free loopback port: ") + std::strerror(errno));
    return ntohs(address.sin_port);
}

// SOCKS5 CONNECT without authentication on a socket that is already connected. host is a literal
// IPv4 or IPv6 address or a name of at most 255 bytes, because the name's length travels in one
// byte.
std::expected<void, std::string> socksConnect(int fd, const std::string &host, uint32_t port, Millis limit)
{
    const auto end = clock::now() + limit;
    if (host.empty() || host.size() > 255 || port == 0 || port > 65535)
        return std::unexpected(std::string("invalid destination"));
    // Version 5, one method offered, method 0 (no authentication); the server must answer with
    // version 5 and that method.
    const unsigned char greeting[] = {5, 1, 0};
    unsigned char answer[2];
    if (!writeAll(fd, greeting, sizeof greeting) || !readExactly(fd, answer, 2, end))
        return std::unexpected(std::string("the SOCKS server did not answer"));
    if (answer[0] != 5 || answer[1] != 0)
        return std::unexpected(std::string("the SOCKS server refused the greeting"));
    // Request head: version 5, command 1 (CONNECT), reserved 0, then the address type: 1 with four
    // bytes, 4 with sixteen, or 3 with a length byte and the name.
    std::string request = {5, 1, 0};
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        request += '\x01';
        request.append(reinterpret_cast<const char *>(&v4), 4);
    } else if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        request += '\x04';
        request.append(reinterpret_cast<const char *>(&v6), 16);
    } else {
        request += '\x03';
        request += static_cast<char>(host.size());
        request += host;
    }
    // Port in network order: 443 becomes the bytes 0x01 and 0xBB.
    request += static_cast<char>(port >> 8);
    request += static_cast<char>(port & 0xff);
    unsigned char head[4];
    if (!writeAll(fd, request.data(), request.size()) || !readExactly(fd, head, 4, end))
        return std::unexpected(std::string("the SOCKS server closed the connection"));
    // A nonzero reply code is passed on in the message.
    if (head[0] != 5 || head[1] != 0)
        return std::unexpected("the SOCKS server refused the connection (reply " + std::to_string(head[1]) + ")");
    // The bound address in the reply is read and dropped: 4 or 16 bytes by type, or a
    // length-prefixed name for type 3, plus 2 port bytes. The largest case, 255 + 2, fits in skip.
    size_t rest = head[3] == 1 ? 4 : head[3] == 4 ? 16 : 0;
    if (head[3] == 3) {
        unsigned char length = 0;
        if (!readExactly(fd, &length, 1, end))
            return std::unexpected(std::string("the SOCKS server closed the connection"));
        rest = length;
    }
    char skip[262];
    if (!readExactly(fd, skip, rest + 2, end))
        return std::unexpected(std::string("the SOCKS server closed the connection"));
    return {};
}

std::expected<Socket, std::string> connectThrough(uint16_t socksPort, const std::string &host, uint32_t port,
                                                  Millis limit)
{
    // One deadline covers both the TCP connect to the loopback SOCKS port and the handshake; on
    // failure the Socket closes the connection.
    const auto end = clock::now() + limit;
    auto fd = connectTcp("127.0.0.1", socksPort, limit);
    if (!fd)
        return std::unexpected(fd.error());
    if (auto done = socksConnect(fd->get(), host, port, leftUntil(end)); !done)
        return std::unexpected(done.error());
    return std::move(*fd);
}

std::expected<Url, std::string> parseUrl(const std::string &text)
{
    Url url;
    std::string rest;
    if (text.starts_with("http://")) {
        rest = text.substr(7);
    } else if (text.starts_with("https://")) {
        url.tls = true;
        rest = text.substr(8);
    } else {
        return std::unexpected("not an http or https address: " + text);
    }
    const auto slash = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, slash);
    url.target = slash == std::string::npos ? "/" : rest.substr(slash);
    url.target = url.target.substr(0, url.target.find('#'));
    if (url.target.empty() || url.target.front() != '/')
        url.target = "/" + url.target;
    if (authority.find('@') != std::string::npos)
        authority = authority.substr(authority.rfind('@') + 1);
    url.port = url.tls ? 443 : 80;
    // For bracketed IPv6 literals the brackets are removed from host, and only a colon right after
    // the closing bracket brings in a port.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string::npos)
            return std::unexpected("invalid address: " + text);
        url.host = authority.substr(1, close - 1);
        authority = authority.substr(close + 1);
        if (authority.starts_with(':'))
            authority = authority.substr(1);
        else
            authority.clear();
        if (!authority.empty())
            url.port = static_cast<uint32_t>(std::atoi(authority.c_str()));
    } else {
        const auto colon = authority.rfind(':');
        url.host = authority.substr(0, colon);
        if (colon != std::string::npos)
            url.port = static_cast<uint32_t>(std::atoi(authority.c_str() + colon + 1));
    }
    if (url.host.empty() || url.port == 0 || url.port > 65535)
        return std::unexpected("invalid address: " + text);
    return url;
}

std::expected<Fetched, std::string> fetchThrough(uint16_t socksPort, const std::string &address, Millis limit,
                                                 size_t maxBody, bool keepBody, size_t uploadBytes)
{
    const auto begin = clock::now();
    const auto end = begin + limit;
    const auto url = parseUrl(address);
    if (!url)
        return std::unexpected(url.error());
    auto fd = connectThrough(socksPort, url->host, url->port, limit);
    if (!fd)
        return std::unexpected(fd.error());
    Channel channel(fd->get());
    if (url->tls)
        if (auto secured = channel.startTls(url->host, end); !secured)
            return std::unexpected(secured.error());
    const bool defaultPort = url->port == (url->tls ? 443u : 80u);
    // An IPv6 host gets its brackets back in the Host header, and the port is added only when it
    // is not the scheme's default.
    const std::string host = url->host.find(':') != std::string::npos ? "[" + url->host + "]" : url->host;
    // Connection: close lets the end of the stream mark the end of a body without a length. With
    // uploadBytes, a POST declares that many bytes of octet-stream.
    const std::string request =
        (uploadBytes > 0 ? "POST " : "GET ") + url->target + " HTTP/1.1\r\nHost: " + host +
        (defaultPort ? std::string() : ":" + std::to_string(url->port)) +
        "\r\nUser-Agent: QuorvelCore\r\nAccept: */*\r\nConnection: close\r\n" +
        (uploadBytes > 0 ? "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(uploadBytes) +
                               "\r\n"
                         : std::string()) +
        "\r\n";
    if (!channel.write(request))
        return std::unexpected(std::string("the proxy closed the connection"));
    if (uploadBytes > 0) {
        // The upload is zero bytes sent in chunks of at most 64 KiB: 100000 bytes go out as 65536
        // and then 34464.
        const std::string chunk(std::min<size_t>(uploadBytes, 65536), '\0');
        for (size_t sent = 0; sent < uploadBytes; sent += chunk.size())
            if (!channel.write(chunk.substr(0, std::min(chunk.size(), uploadBytes - sent))))
                return std::unexpected(std::string("the proxy closed the connection during the upload"));
    }
    Fetched out;
    std::string header;
    char buffer[65536];
    bool inBody = false;
    for (;;) {
        const long got = channel.read(buffer, sizeof buffer, end);
        // Once the deadline has passed, a body already started is returned as far as it came;
        // otherwise the fetch fails as timed out.
        if (got < 0 && clock::now() >= end)
            return inBody ? std::expected<Fetched, std::string>(out) : std::unexpected(std::string("timed out"));
        // End of stream, or an error before the deadline, ends the read.
        if (got <= 0)
            break;
        if (!inBody) {
            header.append(buffer, static_cast<size_t>(got));
            // The status is parsed once, as soon as the first line is complete. Its three digits
            // start at offset 9 of "HTTP/1.1 200", and the length check of 12 ensures they are
            // present. firstByte is taken at that moment.
            if (out.status == 0 && header.find("\r\n") != std::string::npos) {
                if (!header.starts_with("HTTP/1.") || header.size() < 12)
                    return std::unexpected(std::string("the answer is not HTTP"));
                out.status = std::atoi(header.c_str() + 9);
                out.firstByte = std::chrono::duration_cast<Millis>(clock::now() - begin);
            }
            const auto blank = header.find("\r\n\r\n");
            if (blank == std::string::npos) {
                // Header bytes are collected up to 64 KiB while the blank line is still missing.
                if (header.size() > 65536)
                    return std::unexpected(std::string("the answer's header is too long"));
                continue;
            }
            inBody = true;
            // a known length ends the read: the proxy may hold the stream open a while longer
            const std::string head = header.substr(0, blank);
            std::string lower = head;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            // Header names are matched without regard to case on a lowered copy, and the number is
            // parsed from the original at the same offset, 17 being the length of
            // "\r\ncontent-length:". A declared length lowers maxBody, so Content-Length: 0 ends
            // the read at once.
            if (const auto at = lower.find("\r\ncontent-length:"); at != std::string::npos)
                maxBody = std::min<size_t>(maxBody, std::strtoull(head.c_str() + at + 17, nullptr, 10));
            // Bytes that arrived together with the header already count toward the body.
            const std::string body = header.substr(blank + 4);
            out.bodyBytes = std::min(body.size(), maxBody);
            if (keepBody)
                out.body = body.substr(0, out.bodyBytes);
        } else {
            // maxBody - bodyBytes cannot underflow, since the loop stops as soon as bodyBytes
            // reaches maxBody.
            const size_t take = std::min(static_cast<size_t>(got), maxBody - out.bodyBytes);
            if (keepBody)
                out.body.append(buffer, take);
            out.bodyBytes += take;
        }
        if (out.bodyBytes >= maxBody)
            break;
    }
    // A connection that closed before any status line is a failure; one that closed after it
    // returns what was read.
    if (out.status == 0)
        return std::unexpected(std::string("the connection ended before an answer came"));
    out.seconds = std::chrono::duration<double>(clock::now() - begin).count();
    return out;
}

} // namespace wendrake::devcore

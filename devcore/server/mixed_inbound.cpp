/*
 * A local SOCKS5 and HTTP proxy that hands every connection to the v2ray member chosen by the
 * router. start binds an IPv4 listener and runs an accept thread, which polls the listener
 * together with a wake pipe and gives each client its own detached thread running serve. serve
 * tells the protocol from the first byte, does the handshake, asks router_ for a route, and
 * connects to the destination through that member's loopback SOCKS port. relay then copies both
 * directions and adds the byte counts to the route's traffic. The destructor wakes the acceptor,
 * shuts down every registered socket and waits for all connection threads before closing its own
 * descriptors.
 */
#include "server/mixed_inbound.h"

#include "server/proxy_client.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wendrake::devcore {
namespace {

using namespace std::chrono_literals;

constexpr auto kHandshakeLimit = 10s;
constexpr auto kUpstreamLimit = 10s;
constexpr size_t kMaxHeader = 64 * 1024;
constexpr size_t kRelayBuffer = 64 * 1024;

bool readExactly(int fd, void *data, size_t size)
{
    auto *out = static_cast<char *>(data);
    // One deadline covers the whole read, not each chunk, so a client trickling bytes still runs
    // out after 10 s.
    const auto end = std::chrono::steady_clock::now() + kHandshakeLimit;
    while (size > 0) {
        const auto left = std::chrono::duration_cast<Millis>(end - std::chrono::steady_clock::now());
        // The remaining time is clamped to 0, so a passed deadline makes one last non-waiting
        // attempt. A result of zero or less ends the read.
        const long got = readSome(fd, out, size, std::max(Millis(0), left));
        if (got <= 0)
            return false;
        out += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

void setBlocking(int fd)
{
    // This clears O_NONBLOCK so that pump's recv waits for data instead of returning at once.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Copies one direction until its end, then half-closes the other side.
void pump(int from, int to, std::atomic<int64_t> *counter)
{
    std::unique_ptr<char[]> buffer(new char[kRelayBuffer]);
    for (;;) {
        const ssize_t got = recv(from, buffer.get(), kRelayBuffer, 0);
        // An interrupted recv is retried rather than taken as the end of the stream.
        if (got < 0 && errno == EINTR)
            continue;
        // End of stream, a receive error or a failed write all stop this direction; bytes are
        // counted only after they were written.
        if (got <= 0 || !writeAll(to, buffer.get(), static_cast<size_t>(got)))
            break;
        if (counter)
            counter->fetch_add(got, std::memory_order_relaxed);
    }
    // Half-closing passes the end of this direction on to the peer, while the opposite direction
    // keeps flowing until it ends too.
    shutdown(to, SHUT_WR);
    shutdown(from, SHUT_RD);
}

void relay(int client, int upstream, Traffic *traffic)
{
    setBlocking(upstream);
    // Downstream runs on a new thread and upstream on this one; the join keeps the connection, and
    // its upstream registration, alive until both directions have ended.
    std::thread down(pump, upstream, client, traffic ? &traffic->down : nullptr);
    pump(client, upstream, traffic ? &traffic->up : nullptr);
    down.join();
}

std::string header(const std::string &head, const std::string &name)
{
    // The search starts after the request line; header names are matched without regard to case
    // and values are trimmed, so "proxy-authorization:  Basic abc" gives "Basic abc". An absent
    // header gives an empty string.
    size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const size_t start = at + 2;
        const size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end - start);
        const auto colon = line.find(':');
        if (colon != std::string::npos && QByteArray::fromStdString(line.substr(0, colon)).trimmed().toLower() ==
                                              QByteArray::fromStdString(name).toLower())
            return QByteArray::fromStdString(line.substr(colon + 1)).trimmed().toStdString();
        // When the last line has no CRLF, `end` is npos and the loop stops.
        at = end;
    }
    return {};
}

// "host:port" or "[v6]:port"
bool splitHostPort(const std::string &text, std::string &host, uint32_t &port, uint32_t fallback)
{
    std::string rest;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string::npos)
            return false;
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
    } else {
        // For "example.com:8080" the host is example.com and the rest is ":8080"; "example.com"
        // has no colon, so the whole text is the host and the port falls back.
        const auto colon = text.rfind(':');
        host = text.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : text.substr(colon);
    }
    port = fallback;
    if (rest.starts_with(':')) {
        char *end = nullptr;
        const long value = std::strtol(rest.c_str() + 1, &end, 10);
        // The port must be all digits in 1..65535, so ":0", ":70000" or ":80x" are rejected.
        if (!end || *end || value <= 0 || value > 65535)
            return false;
        port = static_cast<uint32_t>(value);
    } else if (!rest.empty()) {
        return false;
    }
    // A fallback of 0, as CONNECT passes, makes a missing port an error, whereas plain HTTP falls
    // back to 80.
    return !host.empty() && port > 0;
}

void answer(int fd, const std::string &status, const std::string &extra = {})
{
    // Every answer here carries no body and closes the connection, since serve returns right after
    // sending it.
    const std::string text = "HTTP/1.1 " + status + "\r\n" + extra + "Content-Length: 0\r\nConnection: close\r\n\r\n";
    writeAll(fd, text.data(), text.size());
}

} // namespace

// Upstream sockets are shut down with the client ones when the inbound closes.
class MixedInbound::Tracked {
public:
    Tracked(MixedInbound &inbound, int fd) : inbound_(inbound), fd_(fd)
    {
        // Registration and the destructor's shutdown loop take the same lock: either the
        // destructor sees this socket in open_, or it was already stopping and the socket is shut
        // down here.
        std::lock_guard lock(inbound_.mutex_);
        inbound_.open_.insert(fd_);
        if (inbound_.stopping_)
            shutdown(fd_, SHUT_RDWR);
    }
    ~Tracked()
    {
        std::lock_guard lock(inbound_.mutex_);
        inbound_.open_.erase(fd_);
    }

private:
    MixedInbound &inbound_;
    int fd_;
};

std::expected<std::unique_ptr<MixedInbound>, std::string> MixedInbound::start(const MixedSettings &settings,
                                                                              Router router, Log log)
{
    std::unique_ptr<MixedInbound> inbound(new MixedInbound);
    inbound->settings_ = settings;
    inbound->router_ = std::move(router);
    inbound->log_ = std::move(log);
    const std::string where = settings.host + ":" + std::to_string(settings.port);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(settings.port);
    // Only IPv4 literals are accepted as listen addresses; host names and IPv6 fail here.
    if (inet_pton(AF_INET, settings.host.c_str(), &address.sin_addr) != 1)
        return std::unexpected("invalid listen address " + where);
    // Until release(), a Socket closes the listener on every early return.
    Socket fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        return std::unexpected("listen tcp " + where + ": bind: " +
                               (error == EADDRINUSE ? std::string("address already in use") : std::strerror(error)));
    }
    if (::listen(fd.get(), 128) != 0)
        return std::unexpected("listen tcp " + where + ": " + std::strerror(errno));
    socklen_t size = sizeof address;
    // Port 0 asks the system for a free port; getsockname reads the one it chose.
    getsockname(fd.get(), reinterpret_cast<sockaddr *>(&address), &size);
    inbound->port_ = ntohs(address.sin_port);
    // The pipe's write end is what the destructor uses to wake the accept thread out of poll.
    if (pipe2(inbound->wake_, O_CLOEXEC) != 0)
        return std::unexpected(std::string("cannot make a pipe: ") + std::strerror(errno));
    inbound->listener_ = fd.release();
    inbound->acceptor_ = std::thread(&MixedInbound::accept, inbound.get());
    return inbound;
}

MixedInbound::~MixedInbound()
{
    // Set before the wake byte, so the acceptor sees it whichever event wakes it.
    stopping_ = true;
    if (wake_[1] >= 0) {
        const char byte = 0;
        (void)!write(wake_[1], &byte, 1);
    }
    if (acceptor_.joinable())
        acceptor_.join();
    std::unique_lock lock(mutex_);
    // Shutting down the client and upstream sockets makes blocked reads in handshakes and pumps
    // return, so the connection threads can finish.
    for (const int fd : open_)
        shutdown(fd, SHUT_RDWR);
    // The descriptors are closed only after every connection thread has ended, because they are
    // still in use until then.
    idle_.wait(lock, [this] { return active_ == 0; });
    lock.unlock();
    for (const int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0)
            close(fd);
}

void MixedInbound::accept()
{
    while (!stopping_) {
        pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // An interrupted poll loops again; any other poll error ends the accept loop.
        if (poll(watched, 2, -1) < 0 && errno != EINTR)
            break;
        // A byte on the wake pipe means the destructor wants the loop to end.
        if (stopping_ || (watched[1].revents & POLLIN))
            break;
        if (!(watched[0].revents & POLLIN))
            continue;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is skipped and the listener keeps serving.
        if (client < 0)
            continue;
        const int on = 1;
        // TCP_NODELAY keeps small handshake replies and relayed writes from being held back.
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        {
            std::lock_guard lock(mutex_);
            // Registered and counted before the thread starts, so the destructor cannot miss a
            // connection that was just accepted.
            open_.insert(client);
            ++active_;
        }
        // the destructor waits for every connection thread before it returns
        std::thread([this, client] {
            serve(client);
            std::lock_guard lock(mutex_);
            open_.erase(client);
            // The socket is closed under the lock and only after erasing it, so the destructor's
            // shutdown loop never touches a closed or reused descriptor.
            close(client);
            --active_;
            idle_.notify_all();
        }).detach();
    }
}

void MixedInbound::serve(int client)
{
    // Setting either a user or a password turns on authentication, for SOCKS and HTTP alike.
    const bool authenticated = !settings_.user.empty() || !settings_.password.empty();
    unsigned char first = 0;
    if (!readExactly(client, &first, 1))
        return;

    std::string host;
    uint32_t port = 0;
    std::string forward; // bytes for the destination once connected (a plain HTTP request)
    // Version byte 5 selects SOCKS5; anything else is treated as a possible HTTP request line.
    bool socks = first == 5;
    if (socks) {
        unsigned char count = 0;
        unsigned char methods[255];
        if (!readExactly(client, &count, 1) || count == 0 || !readExactly(client, methods, count))
            return;
        // Method 2 is user/password and 0 is no authentication; when the client does not offer the
        // needed one, it gets 0xff and is disconnected.
        const unsigned char wanted = authenticated ? 2 : 0;
        const bool offered = std::find(methods, methods + count, wanted) != methods + count;
        const unsigned char choice[2] = {5, offered ? wanted : static_cast<unsigned char>(0xff)};
        if (!writeAll(client, choice, 2) || !offered)
            return;
        if (authenticated) {
            unsigned char version = 0, length = 0;
            char user[256] = {}, password[256] = {};
            // The sub-negotiation is version 1, then a length byte and the user, then a length
            // byte and the password.
            if (!readExactly(client, &version, 1) || version != 1 || !readExactly(client, &length, 1) ||
                !readExactly(client, user, length))
                return;
            const std::string givenUser(user, length);
            if (!readExactly(client, &length, 1) || !readExactly(client, password, length))
                return;
            const bool ok = givenUser == settings_.user && std::string(password, length) == settings_.password;
            // Status 0 accepts and any other value rejects; the rejected client is disconnected
            // right after.
            const unsigned char status[2] = {1, static_cast<unsigned char>(ok ? 0 : 1)};
            writeAll(client, status, 2);
            if (!ok) {
                log_("mixed inbound: wrong SOCKS user or password");
                return;
            }
        }
        unsigned char request[4];
        if (!readExactly(client, request, 4) || request[0] != 5)
            return;
        const auto reply = [client](unsigned char code) {
            const unsigned char out[10] = {5, code, 0, 1, 0, 0, 0, 0, 0, 0};
            writeAll(client, out, sizeof out);
        };
        // Reply 7 means command not supported; only CONNECT is served, so BIND and UDP are
        // refused.
        if (request[1] != 1) {
            reply(7); // only CONNECT
            return;
        }
        // Address type 1 is a 4-byte IPv4 address, 4 a 16-byte IPv6 address, and 3 a
        // length-prefixed name; type 8 is the reply for any other address type.
        if (request[3] == 1 || request[3] == 4) {
            unsigned char raw[16];
            const size_t size = request[3] == 1 ? 4 : 16;
            char text[INET6_ADDRSTRLEN] = {};
            if (!readExactly(client, raw, size) ||
                !inet_ntop(request[3] == 1 ? AF_INET : AF_INET6, raw, text, sizeof text))
                return;
            host = text;
        } else if (request[3] == 3) {
            unsigned char length = 0;
            char name[256] = {};
            if (!readExactly(client, &length, 1) || length == 0 || !readExactly(client, name, length))
                return;
            host.assign(name, length);
        } else {
            reply(8);
            return;
        }
        unsigned char portBytes[2];
        if (!readExactly(client, portBytes, 2))
            return;
        // The port arrives big-endian: bytes 0x01 0xBB give 443.
        port = static_cast<uint32_t>(portBytes[0]) << 8 | portBytes[1];
        if (port == 0) {
            reply(1);
            return;
        }
        // The route is asked for per connection, after the handshake, so a member chosen later
        // applies to new connections only.
        const Route route = router_();
        if (route.port == 0) {
            log_("mixed inbound: refused " + host + ":" + std::to_string(port) + ": " + route.refusal);
            // Reply 2, not allowed, when the router has no member to offer; reply 5, refused, when
            // connecting through the member fails.
            reply(2);
            return;
        }
        auto upstream = connectThrough(route.port, host, port, kUpstreamLimit);
        if (!upstream) {
            log_("mixed inbound: " + route.member + ": " + upstream.error());
            reply(5);
            return;
        }
        const Tracked tracked(*this, upstream->get());
        // The success reply carries an all-zero IPv4 bound address and port.
        reply(0);
        relay(client, upstream->get(), route.traffic.get());
        return;
    }

    // HTTP methods begin with a letter; any other first byte is dropped without an answer.
    if (!std::isalpha(first))
        return; // neither SOCKS5 nor HTTP
    std::string head(1, static_cast<char>(first));
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        // The header may exceed kMaxHeader by at most one read before it is refused.
        if (head.size() > kMaxHeader) {
            answer(client, "431 Request Header Fields Too Large");
            return;
        }
        const long got = readSome(client, buffer, sizeof buffer, kHandshakeLimit);
        if (got <= 0)
            return;
        head.append(buffer, static_cast<size_t>(got));
    }
    const size_t headEnd = head.find("\r\n\r\n") + 4;
    // Bytes that arrived after the blank line, such as the start of a body or early tunnel data,
    // are kept in `rest` and sent on later.
    const std::string rest = head.substr(headEnd);
    head.resize(headEnd);
    const size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const auto space1 = line.find(' '), space2 = line.rfind(' ');
    // A valid request line has two spaces separating method, target and version, and a version
    // starting with "HTTP/1.".
    if (space1 == std::string::npos || space2 == space1 || !line.substr(space2 + 1).starts_with("HTTP/1.")) {
        answer(client, "400 Bad Request");
        return;
    }
    const std::string method = line.substr(0, space1);
    const std::string target = line.substr(space1 + 1, space2 - space1 - 1);
    const std::string version = line.substr(space2 + 1);
    if (authenticated) {
        const std::string given = header(head, "Proxy-Authorization");
        // The header must equal "Basic " plus the base64 of user:password exactly, so a different
        // scheme spelling or extra spaces also get 407.
        const std::string expected =
            "Basic " + QByteArray::fromStdString(settings_.user + ":" + settings_.password).toBase64().toStdString();
        if (given != expected) {
            answer(client, "407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"proxy\"\r\n");
            return;
        }
    }
    const bool tunnel = method == "CONNECT";
    if (tunnel) {
        if (!splitHostPort(target, host, port, 0)) {
            answer(client, "400 Bad Request");
            return;
        }
    } else {
        if (!target.starts_with("http://")) {
            answer(client, "400 Bad Request");
            return;
        }
        const std::string afterScheme = target.substr(7);
        const auto slash = afterScheme.find_first_of("/?");
        std::string authority = afterScheme.substr(0, slash);
        // Any user info before the last '@' is dropped from the authority.
        if (authority.find('@') != std::string::npos)
            authority = authority.substr(authority.rfind('@') + 1);
        std::string path = slash == std::string::npos ? "/" : afterScheme.substr(slash);
        if (path.front() == '?')
            path = "/" + path;
        if (!splitHostPort(authority, host, port, 80)) {
            answer(client, "400 Bad Request");
            return;
        }
        // one request per connection: a second one could be meant for another host
        forward = method + " " + path + " " + version + "\r\n";
        size_t at = lineEnd + 2;
        // Stops before the final CRLF of the blank line, which is added back with Connection:
        // close.
        while (at < head.size() - 2) {
            const size_t end = head.find("\r\n", at);
            const std::string field = head.substr(at, end - at);
            at = end + 2;
            const std::string name = QByteArray::fromStdString(field.substr(0, field.find(':'))).trimmed().toLower().toStdString();
            // Proxy-only and connection-control headers are not passed on; Connection: close is
            // added instead, so the destination ends the connection after one answer.
            if (name == "proxy-authorization" || name == "proxy-connection" || name == "connection" ||
                name == "keep-alive")
                continue;
            forward += field + "\r\n";
        }
        forward += "Connection: close\r\n\r\n" + rest;
    }
    const Route route = router_();
    if (route.port == 0) {
        log_("mixed inbound: refused " + host + ":" + std::to_string(port) + ": " + route.refusal);
        answer(client, "502 Bad Gateway");
        return;
    }
    auto upstream = connectThrough(route.port, host, port, kUpstreamLimit);
    if (!upstream) {
        log_("mixed inbound: " + route.member + ": " + upstream.error());
        answer(client, "502 Bad Gateway");
        return;
    }
    const Tracked tracked(*this, upstream->get());
    if (tunnel) {
        const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
        if (!writeAll(client, established.data(), established.size()))
            return;
        // Bytes the client sent right after its CONNECT request go upstream before the relay
        // starts.
        if (!rest.empty() && !writeAll(upstream->get(), rest.data(), rest.size()))
            return;
    } else if (!writeAll(upstream->get(), forward.data(), forward.size())) {
        return;
    }
    if (route.traffic)
        route.traffic->up.fetch_add(static_cast<int64_t>(tunnel ? rest.size() : forward.size()));
    relay(client, upstream->get(), route.traffic.get());
}

} // namespace wendrake::devcore

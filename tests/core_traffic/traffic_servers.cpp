#include "traffic_servers.h"

#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wendrake::test {
namespace {

using namespace std::chrono_literals;

int listenLoopback(int port, int *bound)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // SO_REUSEADDR lets a port be bound again while earlier connections on it are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 64) != 0) {
        close(fd);
        return -1;
    }
    socklen_t size = sizeof address;
    // Reads back the real port, which differs from the requested one only when port was 0.
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    if (bound)
        *bound = ntohs(address.sin_port);
    return fd;
}

int connectLoopback(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    const int on = 1;
    // TCP_NODELAY sends short handshake writes, such as SOCKS greetings, at once instead of
    // holding them for Nagle coalescing.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// One recv after waiting up to limit: -1 on timeout or poll error, 0 when the peer closed,
// otherwise the byte count, which may be less than size.
long readWithin(int fd, char *data, size_t size, std::chrono::milliseconds limit)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(limit.count())) <= 0)
        return -1;
    return recv(fd, data, size, 0);
}

bool sendAll(int fd, const std::string &data)
{
    size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE
        // in the test process.
        const ssize_t rc = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (rc <= 0)
            return false;
        done += static_cast<size_t>(rc);
    }
    return true;
}

// Loops until size bytes have arrived; each wait lasts at most 10 s, so a stalled peer makes it
// return false rather than block.
bool readExactly(int fd, void *data, size_t size)
{
    auto *out = static_cast<char *>(data);
    while (size > 0) {
        const long got = readWithin(fd, out, size, 10s);
        if (got <= 0)
            return false;
        out += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// An answer up to the end of its body (by Content-Length), or up to the end of the stream:
// a client that waited for the close would wait on the proxies' lingering instead.
std::string readAnswer(int fd)
{
    std::string out;
    char buffer[65536];
    for (;;) {
        // The whole buffer is searched again on each pass, so a head split across several reads is
        // still found.
        const auto blank = out.find("\r\n\r\n");
        if (blank != std::string::npos) {
            const auto at = out.find("Content-Length: ");
            // A 204 answer and a CONNECT acceptance have no body, so the head alone completes
            // them.
            if (out.starts_with("HTTP/1.1 204") || out.starts_with("HTTP/1.1 200 Connection established"))
                return out;
            // stoul reads the digits and stops at the CR; with Content-Length: 5 and the blank
            // line at offset 40, the answer is complete once out holds 49 bytes.
            if (at != std::string::npos && at < blank &&
                out.size() >= blank + 4 + std::stoul(out.substr(at + 16)))
                return out;
        }
        const long got = readWithin(fd, buffer, sizeof buffer, 10s);
        // On timeout or close, whatever has arrived is returned, which may be partial or empty.
        if (got <= 0)
            return out;
        out.append(buffer, static_cast<size_t>(got));
    }
}

std::expected<HttpAnswer, std::string> parseAnswer(const std::string &raw)
{
    // Twelve bytes cover "HTTP/1.x " plus a three-digit code, so the atoi at offset 9 reads the
    // status: "HTTP/1.1 204 No Content" gives 204.
    if (!raw.starts_with("HTTP/1.") || raw.size() < 12)
        return std::unexpected("not an HTTP answer: [" + raw.substr(0, 60) + "]");
    HttpAnswer answer;
    answer.status = std::atoi(raw.c_str() + 9);
    const auto blank = raw.find("\r\n\r\n");
    // The body is the raw text after the head; it is not decoded, so a chunked body would keep its
    // chunk framing.
    answer.body = blank == std::string::npos ? std::string() : raw.substr(blank + 4);
    return answer;
}

std::string program(const char *name)
{
    // findExecutable searches PATH and gives an empty string when the program is absent, which
    // callers report with EXPECT_FALSE.
    return QStandardPaths::findExecutable(QString::fromUtf8(name)).toStdString();
}

} // namespace

// Gets a port the kernel just handed out by binding port 0, then releases it so a child process
// can bind the same number.
int loopbackPort()
{
    int port = 0;
    const int fd = listenLoopback(0, &port);
    close(fd);
    return port;
}

HttpDestination::HttpDestination(std::string name) : m_name(std::move(name))
{
    // The listener is bound before the thread starts, so m_port is valid as soon as the
    // constructor returns.
    m_listener = listenLoopback(0, &m_port);
    m_acceptor = std::thread([this] {
        while (!m_stopping) {
            pollfd p{m_listener, POLLIN, 0};
            // The 50 ms poll bounds how long the loop takes to notice m_stopping.
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // The lock guards m_threads, which the destructor also walks.
            std::lock_guard lock(m_mutex);
            m_threads.emplace_back([this, fd] {
                serve(fd);
                close(fd);
            });
        }
    });
}

HttpDestination::~HttpDestination()
{
    // Order matters: raise the flag, join the acceptor so no thread can be appended, join each
    // connection thread (each bounded by 5 s read waits), and only then close the listener nobody
    // polls any more.
    m_stopping = true;
    m_acceptor.join();
    std::lock_guard lock(m_mutex);
    for (auto &thread : m_threads)
        thread.join();
    close(m_listener);
}

std::string HttpDestination::url(const std::string &path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

// Reads up to the end of the head, counts the request, then replies by case: a POST has its body
// drained and gets "ok", /204 gets an empty 204, /ip gets JSON carrying m_name, /bytes?bytes=N
// streams N 'x' bytes, and any other path gets m_name as its body.
void HttpDestination::serve(int fd)
{
    std::string head;
    char buffer[65536];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const long got = readWithin(fd, buffer, sizeof buffer, 5s);
        if (got <= 0)
            return;
        head.append(buffer, static_cast<size_t>(got));
    }
    ++m_requests;
    const auto space = head.find(' ');
    const std::string method = head.substr(0, space);
    // The path is the text between the first two spaces: "GET /bytes?bytes=10 HTTP/1.1" gives
    // "/bytes?bytes=10".
    const std::string path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
    if (method == "POST") {
        const auto at = head.find("Content-Length: ");
        size_t left = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
        // Body bytes that arrived with the head count toward Content-Length: with a length of 100
        // and 30 already read, 70 remain; std::min keeps left from wrapping when more than the
        // length arrived.
        const size_t already = head.size() - head.find("\r\n\r\n") - 4;
        left -= std::min(left, already);
        while (left > 0) {
            const long got = readWithin(fd, buffer, std::min(left, sizeof buffer), 5s);
            if (got <= 0)
                return;
            left -= static_cast<size_t>(got);
        }
        sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        return;
    }
    if (path == "/204") {
        sendAll(fd, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
        return;
    }
    if (path == "/ip") {
        const std::string body = R"({"ip":"127.0.0.1","country_code":"ZZ","org":"Loopback )" + m_name + "\"}";
        sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        return;
    }
    if (path.starts_with("/bytes")) {
        const auto at = path.find("bytes=");
        // stoul reads "10" from "/bytes?bytes=10"; a path without bytes= gets a zero-length body.
        size_t left = at == std::string::npos ? 0 : std::stoul(path.substr(at + 6));
        if (!sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(left) +
                             "\r\nConnection: close\r\n\r\n"))
            return;
        // Streaming in 64 KiB pieces keeps memory flat however large N is.
        const std::string chunk(65536, 'x');
        while (left > 0) {
            const size_t take = std::min(left, chunk.size());
            if (!sendAll(fd, chunk.substr(0, take)))
                return;
            left -= take;
        }
        return;
    }
    sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_name.size()) + "\r\nConnection: close\r\n\r\n" +
                    m_name);
}

ProxyServer::~ProxyServer()
{
    stop();
}

void ProxyServer::stop()
{
    // SIGTERM first, SIGKILL after 3 s; once the process has finished, a later call finds
    // NotRunning and does nothing.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool ProxyServer::waitReady()
{
    if (!m_process.waitForStarted(5000))
        return false;
    // Up to 500 probes 10 ms apart, about 5 s, stopping early if the process exits. Only
    // m_secondPort is probed when it is set, otherwise m_port.
    for (int i = 0; i < 500 && m_process.state() == QProcess::Running; ++i) {
        const int fd = connectLoopback(m_secondPort ? m_secondPort : m_port);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

std::unique_ptr<ProxyServer> ProxyServer::shadowsocks(const std::string &method, const std::string &password)
{
    std::unique_ptr<ProxyServer> server(new ProxyServer);
    server->m_port = loopbackPort();
    const std::string path = program("ss-server");
    // EXPECT rather than ASSERT, so a server object is still returned when the program is missing
    // or fails to start, and later connections then fail.
    EXPECT_FALSE(path.empty()) << "ss-server is missing (scripts/setup installs shadowsocks-libev)";
    server->m_process.start(QString::fromStdString(path),
                            {"-s", "127.0.0.1", "-p", QString::number(server->m_port), "-k",
                             QString::fromStdString(password), "-m", QString::fromStdString(method)});
    EXPECT_TRUE(server->waitReady()) << server->m_process.readAllStandardError().toStdString();
    return server;
}

std::unique_ptr<ProxyServer> ProxyServer::v2ray(const std::string &uuid, int vmessDestination, int vlessDestination)
{
    std::unique_ptr<ProxyServer> server(new ProxyServer);
    server->m_port = loopbackPort();
    server->m_secondPort = loopbackPort();
    const auto to = [](int port) {
        return nlohmann::json{{"protocol", "freedom"},
                              {"tag", "to" + std::to_string(port)},
                              {"settings", {{"redirect", "127.0.0.1:" + std::to_string(port)}}}};
    };
    // Two inbounds share the uuid: vmess on m_port and vless on m_secondPort. Routing by inbound
    // tag sends each to its own freedom outbound redirecting to a separate loopback port, so which
    // destination answers shows which inbound carried the request.
    const nlohmann::json config = {
        {"log", {{"loglevel", "warning"}}},
        {"inbounds",
         {{{"tag", "vmess"},
           {"listen", "127.0.0.1"},
           {"port", server->m_port},
           {"protocol", "vmess"},
           {"settings", {{"clients", {{{"id", uuid}, {"alterId", 0}}}}}}},
          {{"tag", "vless"},
           {"listen", "127.0.0.1"},
           {"port", server->m_secondPort},
           {"protocol", "vless"},
           {"settings", {{"clients", {{{"id", uuid}}}}, {"decryption", "none"}}}}}},
        {"outbounds", {to(vmessDestination), to(vlessDestination)}},
        {"routing",
         {{"rules",
           {{{"type", "field"}, {"inboundTag", {"vmess"}}, {"outboundTag", "to" + std::to_string(vmessDestination)}},
            {{"type", "field"}, {"inboundTag", {"vless"}}, {"outboundTag", "to" + std::to_string(vlessDestination)}}}}}}};
    return v2rayWith(std::move(server), config.dump());
}

std::unique_ptr<ProxyServer> ProxyServer::v2rayShadowsocksClient(const std::string &method, const std::string &password,
                                                                 int serverPort)
{
    std::unique_ptr<ProxyServer> server(new ProxyServer);
    server->m_port = loopbackPort();
    // v2ray serves a no-auth SOCKS inbound on m_port and forwards through a shadowsocks outbound
    // to serverPort.
    const nlohmann::json config = {
        {"log", {{"loglevel", "warning"}}},
        {"inbounds",
         {{{"listen", "127.0.0.1"}, {"port", server->m_port}, {"protocol", "socks"}, {"settings", {{"auth", "noauth"}}}}}},
        {"outbounds",
         {{{"protocol", "shadowsocks"},
           {"settings",
            {{"servers",
              {{{"address", "127.0.0.1"}, {"port", serverPort}, {"method", method}, {"password", password}}}}}}}}}};
    return v2rayWith(std::move(server), config.dump());
}

std::unique_ptr<ProxyServer> ProxyServer::v2rayWith(std::unique_ptr<ProxyServer> server, const std::string &config)
{
    // The config goes into the server's own m_dir, which exists for as long as the server object
    // does.
    const QString file = server->m_dir.filePath("v2ray.json");
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromStdString(config));
    out.close();
    const std::string path = program("v2ray");
    EXPECT_FALSE(path.empty()) << "v2ray is missing (scripts/setup installs it)";
    // Merged channels let readAll show both stdout and stderr when startup fails.
    server->m_process.setProcessChannelMode(QProcess::MergedChannels);
    server->m_process.start(QString::fromStdString(path), {"-config", file});
    EXPECT_TRUE(server->waitReady()) << server->m_process.readAll().toStdString();
    return server;
}

// httpPlain and httpConnect take their own branches; any other Via value falls through to SOCKS5.
// An empty user sends no credentials.
std::expected<HttpAnswer, std::string> getThrough(Via via, int proxyPort, int destination, const std::string &path,
                                                  const std::string &user, const std::string &password)
{
    const int fd = connectLoopback(proxyPort);
    if (fd < 0)
        return std::unexpected(std::string("the proxy port does not answer"));
    // The deleter closes the socket on every return path.
    const std::unique_ptr<int, void (*)(int *)> closer(new int(fd), [](int *p) {
        close(*p);
        delete p;
    });
    const std::string target = "127.0.0.1:" + std::to_string(destination);
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + target + "\r\nConnection: close\r\n\r\n";
    const std::string authorization =
        user.empty() ? std::string()
                     : "Proxy-Authorization: Basic " +
                           QByteArray::fromStdString(user + ":" + password).toBase64().toStdString() + "\r\n";
    if (via == Via::httpPlain) {
        // Plain proxying requires the absolute-form URI in the request line.
        if (!sendAll(fd, "GET http://" + target + path + " HTTP/1.1\r\nHost: " + target + "\r\n" + authorization +
                             "Connection: close\r\n\r\n"))
            return std::unexpected(std::string("cannot send"));
        return parseAnswer(readAnswer(fd));
    }
    if (via == Via::httpConnect) {
        if (!sendAll(fd, "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n" + authorization + "\r\n"))
            return std::unexpected(std::string("cannot send"));
        std::string head;
        char c = 0;
        // Reading one byte at a time stops exactly at the end of the CONNECT answer, so no byte of
        // the tunnelled answer is consumed here.
        while (head.find("\r\n\r\n") == std::string::npos && readExactly(fd, &c, 1))
            head += c;
        if (!head.starts_with("HTTP/1.1 200"))
            return std::unexpected("CONNECT refused: " + head.substr(0, head.find("\r\n")));
        if (!sendAll(fd, request))
            return std::unexpected(std::string("cannot send"));
        return parseAnswer(readAnswer(fd));
    }
    const bool auth = !user.empty();
    // SOCKS5 greeting: version 5, one method, either 2 (username/password) or 0 (no
    // authentication).
    const std::string greeting = auth ? std::string("\x05\x01\x02", 3) : std::string("\x05\x01\x00", 3);
    unsigned char choice[2];
    if (!sendAll(fd, greeting) || !readExactly(fd, choice, 2))
        return std::unexpected(std::string("no SOCKS greeting"));
    // 0xff means the proxy accepted none of the offered methods.
    if (choice[1] == 0xff)
        return std::unexpected(std::string("SOCKS method refused"));
    if (auth) {
        // Username/password subnegotiation: version 1, then the user and the password, each
        // preceded by its length byte.
        const std::string login = std::string(1, '\x01') + static_cast<char>(user.size()) + user +
                                  static_cast<char>(password.size()) + password;
        unsigned char status[2];
        if (!sendAll(fd, login) || !readExactly(fd, status, 2) || status[1] != 0)
            return std::unexpected(std::string("SOCKS login refused"));
    }
    std::string connectRequest("\x05\x01\x00\x01\x7f\x00\x00\x01", 8);
    connectRequest += static_cast<char>(destination >> 8);
    connectRequest += static_cast<char>(destination & 0xff);
    // Ten bytes is the size of a reply whose bound address is IPv4.
    unsigned char reply[10];
    if (!sendAll(fd, connectRequest) || !readExactly(fd, reply, 10))
        return std::unexpected(std::string("no SOCKS reply"));
    if (reply[1] != 0)
        return std::unexpected("SOCKS refused with " + std::to_string(reply[1]));
    if (!sendAll(fd, request))
        return std::unexpected(std::string("cannot send"));
    return parseAnswer(readAnswer(fd));
}

// Fetches /bytes?bytes=N, directly when proxyPort is 0 and otherwise through a no-auth SOCKS5
// proxy; returns the body bytes received, fewer if the stream ends early, or -1 if setup fails.
long long drain(int proxyPort, int destination, size_t bytes)
{
    const int fd = connectLoopback(proxyPort ? proxyPort : destination);
    if (fd < 0)
        return -1;
    const std::unique_ptr<int, void (*)(int *)> closer(new int(fd), [](int *p) {
        close(*p);
        delete p;
    });
    if (proxyPort) {
        // Greeting and CONNECT go out in one write without waiting for the method choice; the
        // 12-byte reply is the 2-byte choice followed by the 10-byte CONNECT reply, so reply[1] is
        // the chosen method and reply[3] the CONNECT status.
        std::string request("\x05\x01\x00\x05\x01\x00\x01\x7f\x00\x00\x01", 11);
        request += static_cast<char>(destination >> 8);
        request += static_cast<char>(destination & 0xff);
        unsigned char reply[12];
        if (!sendAll(fd, request) || !readExactly(fd, reply, 12) || reply[1] != 0 || reply[3] != 0)
            return -1;
    }
    if (!sendAll(fd, "GET /bytes?bytes=" + std::to_string(bytes) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"))
        return -1;
    // the body's length is known, so the read ends with it and not with the proxies' close
    std::string head;
    std::vector<char> buffer(1 << 18);
    while (head.find("\r\n\r\n") == std::string::npos) {
        const long got = readWithin(fd, buffer.data(), buffer.size(), std::chrono::seconds(10));
        if (got <= 0)
            return -1;
        head.append(buffer.data(), static_cast<size_t>(got));
    }
    // Body bytes that came in the same reads as the head count toward the total.
    long long total = static_cast<long long>(head.size() - head.find("\r\n\r\n") - 4);
    while (total < static_cast<long long>(bytes)) {
        const long got = readWithin(fd, buffer.data(), buffer.size(), std::chrono::seconds(10));
        // Returning the partial count lets the test compare it with the requested size.
        if (got <= 0)
            return total;
        total += got;
    }
    return total;
}

// Sends arbitrary bytes and collects whatever comes back until the peer closes or stays silent for
// 3 s. "(refused)" marks a failed connect, and a failed send is not reported.
std::string exchangeRaw(int port, const std::string &bytes)
{
    const int fd = connectLoopback(port);
    if (fd < 0)
        return "(refused)";
    sendAll(fd, bytes);
    std::string out;
    char buffer[4096];
    for (;;) {
        const long got = readWithin(fd, buffer, sizeof buffer, 3s);
        if (got <= 0)
            break;
        out.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return out;
}

} // namespace wendrake::test

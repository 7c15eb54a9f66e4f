#pragma once

// Everything a traffic test talks to, on 127.0.0.1 only: an HTTP destination,
// the remote proxies (ss-server and a v2ray server instance) and small clients
// that go through the core's mixed port.

#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wendrake::test {

int loopbackPort();

// Answers every request with its own name, so a test sees which road a
// request took: GET /name, GET /204 (no content), GET /bytes?bytes=N (N bytes),
// GET /ip (an IP-information answer) and POST (the body is read and dropped).
class HttpDestination {
public:
    explicit HttpDestination(std::string name);
    ~HttpDestination();
    int port() const { return m_port; }
    std::string url(const std::string &path) const;
    int requests() const { return m_requests; }

private:
    void serve(int fd);

    std::string m_name;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_requests{0};
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

// A remote proxy server as a child process, on a port of its own.
class ProxyServer {
public:
    ~ProxyServer();
    int port() const { return m_port; }
    void stop();

    // ss-server with this method and password.
    static std::unique_ptr<ProxyServer> shadowsocks(const std::string &method, const std::string &password);
    // A v2ray server with a vmess inbound on port() and a vless inbound on
    // secondPort(), each sending whatever it carries to one destination port
    // of its own (so a test can tell them apart), whatever was asked.
    static std::unique_ptr<ProxyServer> v2ray(const std::string &uuid, int vmessDestination, int vlessDestination);
    int secondPort() const { return m_secondPort; }
    // v2ray as a client alone: a SOCKS5 inbound on port() to a shadowsocks server.
    static std::unique_ptr<ProxyServer> v2rayShadowsocksClient(const std::string &method, const std::string &password,
                                                               int serverPort);

private:
    bool waitReady();
    static std::unique_ptr<ProxyServer> v2rayWith(std::unique_ptr<ProxyServer> server, const std::string &config);

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    int m_secondPort = 0;
};

struct HttpAnswer {
    int status = 0;
    std::string body;
};
// GET through a SOCKS5 proxy (user and password when given) or an HTTP proxy
// (plain request or CONNECT tunnel), to 127.0.0.1:destination.
enum class Via { socks5, httpPlain, httpConnect };
std::expected<HttpAnswer, std::string> getThrough(Via via, int proxyPort, int destination, const std::string &path,
                                                  const std::string &user = {}, const std::string &password = {});
// Downloads `bytes` from the destination's /bytes through the SOCKS5 proxy on
// proxyPort, or directly when it is 0; the bytes received, or -1.
long long drain(int proxyPort, int destination, size_t bytes);
// Sends raw bytes to the port and reads what comes back until it closes or 3 s pass.
std::string exchangeRaw(int port, const std::string &bytes);

} // namespace wendrake::test

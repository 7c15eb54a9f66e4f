/*
 * Two loopback test servers and the request-head parser they share. Each accepted socket gets its
 * own heap buffer, which its readyRead lambda holds. Incoming bytes are appended to that buffer,
 * and parseHead consumes one complete head at a time. OriginServer records each parsed request and
 * answers by path, closing the connection after every response it writes. ProxyServer records
 * requests and can refuse them or demand credentials with a 407. Otherwise it opens a child socket
 * to the origin port and relays the response bytes back to the client. closedPort returns a port
 * that was just released.
 */
#include "loopback_servers.h"

#include <QUrl>

namespace wendrake::test {

bool parseHead(QByteArray &buffer, SeenRequest &out)
{
    // Until the blank line after the headers has arrived, nothing is consumed and the caller
    // simply waits for more bytes.
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    // Splitting on '\n' and then trimming each line also removes the '\r', so both CRLF and
    // bare-LF heads parse the same way.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // Removes the head plus its four-byte terminator; any body bytes that came with it stay at the
    // front of the buffer.
    buffer.remove(0, end + 4);
    // A missing method or target becomes an empty QByteArray through value(), not an error.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    out.method = first.value(0);
    out.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        // Lines with no colon, or that start with one, are skipped; repeated header names are all
        // kept, in order.
        if (colon > 0)
            out.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return true;
}

OriginServer::OriginServer()
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // A shared_ptr keeps this per-connection buffer alive for as long as the lambda that
            // captures it.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                SeenRequest request;
                if (!parseHead(*buffer, request))
                    return;
                respond(socket, request);
            });
        }
    });
}

QByteArray OriginServer::url(const QByteArray &path) const
{
    return "http://127.0.0.1:" + QByteArray::number(port()) + path;
}

void OriginServer::respond(QTcpSocket *socket, const SeenRequest &request)
{
    QByteArray path = request.target;
    // Reducing an absolute-form target to its path makes counts use the same key whether the
    // client asked directly or in proxy form.
    if (path.startsWith("http://"))
        path = QUrl(QString::fromLatin1(path)).path().toLatin1();
    // Recording happens before any answer, so /hang and /reset requests are counted too.
    requests.append(request);
    counts[path] += 1;
    const auto answer = [socket](const QByteArray &status, const QByteArray &body) {
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    };
    if (path == "/ok")
        answer("200 OK", "hello");
    else if (path == "/json")
        answer("200 OK", R"({"a":1})");
    else if (path.startsWith("/status/"))
        answer(path.mid(8) + " Status", "no");
    else if (path == "/hang")
        return;
    else if (path == "/reset")
        socket->abort();
    else if (path == "/big")
        answer("200 OK", QByteArray(bigSize, 'x'));
    else
        answer("404 Not Found", "");
}

ProxyServer::ProxyServer()
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            // Counted before the failing check, so connections dropped in failing mode still add
            // to the total.
            ++connections;
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            if (failing) {
                client->abort();
                continue;
            }
            auto buffer = std::make_shared<QByteArray>();
            connect(client, &QTcpSocket::readyRead, this, [this, client, buffer] {
                const QByteArray chunk = client->readAll();
                // Every chunk is kept, including partial heads and any bytes after a head.
                received += chunk;
                buffer->append(chunk);
                SeenRequest request;
                if (!parseHead(*buffer, request))
                    return;
                requests.append(request);
                // refusal is checked before secret. After a 407 the connection stays open, and
                // because the head was consumed, a retried request on the same socket is parsed
                // afresh.
                if (!refusal.isEmpty()) {
                    client->write("HTTP/1.1 407 " + refusal + "\r\nContent-Length: 0\r\n\r\n");
                    return;
                }
                // The expected header value is rebuilt from secret and compared byte for byte, so
                // the scheme word and its encoding must match exactly.
                if (!secret.isEmpty() &&
                    request.header("Proxy-Authorization") != "Basic " + ("quorvel:" + secret).toBase64()) {
                    client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                                  "realm=\"local\"\r\nContent-Length: 0\r\n\r\n");
                    return;
                }
                const QUrl target(QString::fromLatin1(request.target));
                // Parented to the client socket, so it is deleted together with the client.
                auto *upstream = new QTcpSocket(client);
                // The request line is rewritten to origin form, using the encoded path of the
                // absolute target.
                QByteArray head = request.method + ' ' + target.path(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\n";
                // Headers whose names start with proxy- are dropped, case-insensitively; all other
                // headers pass through unchanged.
                for (const auto &h : request.headers)
                    if (!h.first.toLower().startsWith("proxy-"))
                        head += h.first + ": " + h.second + "\r\n";
                head += "\r\n";
                // The head is captured by value and written only once the connection to the origin
                // is up.
                connect(upstream, &QTcpSocket::connected, upstream, [upstream, head] { upstream->write(head); });
                connect(upstream, &QTcpSocket::readyRead, client,
                        [upstream, client] { client->write(upstream->readAll()); });
                connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
                // Always dials loopback and takes only the port from the target URL.
                upstream->connectToHost(QHostAddress::LocalHost, quint16(target.port()));
            });
        }
    });
}

quint16 closedPort()
{
    // Listening with no port given lets the system pick a free one; closing releases it, so
    // connects to it are refused while nothing else binds it.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace wendrake::test

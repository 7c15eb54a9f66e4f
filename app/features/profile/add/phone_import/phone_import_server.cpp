/*
 * Serves a small HTTP/1.x endpoint on the television's local address so a phone can post a link.
 * PhoneImportServer listens on a system-chosen port and draws a six-digit token that forms the
 * page path. Each accepted socket is wrapped in a PhoneConnection, which parses heads and bodies
 * as bytes arrive and asks the server what to answer. handleHead decides from the head alone: a
 * refusal, the page, or go on to read the body. receive turns a finished form body into an
 * entryReceived signal and a redirect. A wrong host or path counts as a miss; enough misses lock
 * the server into answering 404, and pending entries are capped until handled() is called.
 */
#include "phone_import_server.h"

#include "local_network.h"

#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <openssl/rand.h>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <stdexcept>

namespace wendrake {

namespace {

// Limit for a request head, counted up to the blank line that ends it.
constexpr qsizetype maxHeadBytes = 16 * 1024;
// Limit for a single chunk-size or trailer line.
constexpr qsizetype maxChunkLine = 1024;

// Statuses not listed here get the reason phrase "Error".
QByteArray reason(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    default: return "Error";
    }
}

// The policy allows only inline styles and form posts to the same origin, which matches a page
// with no script and no outside resources.
void secure(PhoneAnswer &answer)
{
    answer.headers.append(QPair<QByteArray, QByteArray>("cache-control", "no-store"));
    answer.headers.append(QPair<QByteArray, QByteArray>("Content-Security-Policy",
                           "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'"));
    answer.headers.append(QPair<QByteArray, QByteArray>("X-Content-Type-Options", "nosniff"));
    answer.headers.append(QPair<QByteArray, QByteArray>("X-Frame-Options", "DENY"));
    answer.headers.append(QPair<QByteArray, QByteArray>("Referrer-Policy", "no-referrer"));
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // With a stateless decoder, hasError reports any invalid sequence, so malformed bytes reject
    // the input instead of being replaced.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One form component: "+" is a blank, "%XY" a byte; the bytes must be UTF-8.
std::optional<QString> formComponent(const QByteArray &raw)
{
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%') {
            // A '%' with fewer than two hex digits after it rejects the whole component: "%4"
            // gives none, while "%41" gives "A".
            const int hi = i + 1 < raw.size() ? hexValue(raw[i + 1]) : -1;
            const int lo = i + 2 < raw.size() ? hexValue(raw[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                return std::nullopt;
            bytes += char(hi * 16 + lo);
            i += 2;
        } else {
            bytes += c;
        }
    }
    // The decoded bytes must form UTF-8: "%C3%A9" gives "é", but "%C3" alone gives none.
    return strictUtf8(bytes);
}

// The field "link" of a form body (the last one when repeated; empty when missing); none when the
// body is not UTF-8 or not a form.
std::optional<QString> formLink(const QByteArray &body)
{
    // The raw body must already be UTF-8 before any percent-decoding.
    if (!strictUtf8(body))
        return std::nullopt;
    QString link;
    // An empty body yields an empty link, which receive answers with the page's "empty" notice.
    if (body.isEmpty())
        return link;
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        // A pair without '=' is a name with an empty value. Example: "a=1&link=x&link=p+q%2Br"
        // gives "p q+r".
        const std::optional<QString> name = formComponent(eq < 0 ? pair : pair.left(eq));
        const std::optional<QString> value = formComponent(eq < 0 ? QByteArray() : pair.mid(eq + 1));
        if (!name || !value)
            return std::nullopt;
        if (*name == QLatin1String("link"))
            link = *value;
    }
    return link;
}

// Keys are matched without decoding, so "sent" and "sent=1" both match, while "%73ent" does not.
bool queryHas(const QByteArray &query, const QByteArray &key)
{
    for (const QByteArray &pair : query.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if ((eq < 0 ? pair : pair.left(eq)) == key)
            return true;
    }
    return false;
}

} // namespace

// ---- one connection: head, body (by length or chunked), answer, then the next request

class PhoneConnection : public QObject {
public:
    // The connection is a child of the server, and the socket becomes a child of the connection,
    // so deleting the connection deletes its socket. The single-shot idle timer is restarted on
    // every read and answer; if it fires, the connection is dropped.
    PhoneConnection(PhoneImportServer *server, QTcpSocket *socket) : QObject(server), m_server(server), m_socket(socket)
    {
        socket->setParent(this);
        m_idle.setSingleShot(true);
        m_idle.setInterval(server->limits().idleTimeout);
        QObject::connect(&m_idle, &QTimer::timeout, this, [this] { drop(); });
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this] { onData(); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this] { drop(); });
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            if (m_closeAfterWrite && m_socket->bytesToWrite() == 0)
                halfClose();
        });
        m_idle.start();
    }

    // Idempotent. abort discards unsent data, and deleteLater defers deletion because drop can run
    // from this object's own slots; the server's QPointer list then sees null.
    void drop()
    {
        if (m_dropped)
            return;
        m_dropped = true;
        m_idle.stop();
        m_socket->abort();
        deleteLater();
    }

private:
    // Ends our side once the answer is out, and reads on for a moment: closing at once with unread
    // bytes would reset the connection and lose the answer on its way.
    void halfClose()
    {
        if (m_halfClosed)
            return;
        m_halfClosed = true;
        // flush hands Qt's buffered bytes to the socket before the send side is shut down.
        m_socket->flush();
#ifdef Q_OS_WIN
        ::shutdown(SOCKET(m_socket->socketDescriptor()), SD_SEND);
#else
        ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
#endif
        // The lingering read window is the smaller of 2 s and the idle timeout; when it ends, drop
        // aborts the socket.
        m_idle.setInterval(std::min(std::chrono::milliseconds(2000), m_server->limits().idleTimeout));
        m_idle.start();
    }

    enum class Stage { head, body, chunkSize, chunkData, chunkEnd, trailers, closing };

    void onData()
    {
        // After a closing answer, further bytes are read and thrown away so they do not pile up.
        if (m_dropped || m_stage == Stage::closing) {
            m_socket->readAll();
            return;
        }
        m_idle.start();
        m_buffer += m_socket->readAll();
        // Any exception thrown while parsing becomes a 400 answer that closes the connection.
        try {
            process();
        } catch (const std::exception &) {
            answer(PhoneImportServer::plain(400, QStringLiteral("Bad request")), true);
        }
    }

    void process()
    {
        // The loop lets one read carry several requests or pieces. Each branch either advances the
        // stage or returns to wait for more bytes.
        while (!m_dropped && m_stage != Stage::closing) {
            if (m_stage == Stage::head) {
                const qsizetype end = m_buffer.indexOf("\r\n\r\n");
                if (end < 0) {
                    // With no blank line yet and more than 16 KiB buffered, the head can no longer
                    // be valid.
                    if (m_buffer.size() > maxHeadBytes)
                        answer(PhoneImportServer::plain(400, QStringLiteral("Bad request")), true);
                    return;
                }
                if (end > maxHeadBytes) {
                    answer(PhoneImportServer::plain(400, QStringLiteral("Bad request")), true);
                    return;
                }
                const QByteArray head = m_buffer.left(end);
                // The 4 removes the CRLFCRLF. Bytes after it stay in the buffer for the body
                // stage.
                m_buffer.remove(0, end + 4);
                if (!startRequest(head))
                    return;
            } else if (m_stage == Stage::body) {
                if (m_buffer.size() < m_remaining) {
                    // m_body is empty in this stage, so this rejects as soon as the buffered bytes
                    // alone exceed maxBody, before the declared length has fully arrived.
                    if (m_body.size() + m_buffer.size() > m_server->limits().maxBody)
                        return tooLarge();
                    return;
                }
                // Bytes beyond the declared length stay buffered as the start of the next request.
                m_body += m_buffer.left(m_remaining);
                m_buffer.remove(0, m_remaining);
                finishBody();
            } else if (m_stage == Stage::chunkSize || m_stage == Stage::chunkEnd || m_stage == Stage::trailers) {
                const qsizetype end = m_buffer.indexOf("\r\n");
                if (end < 0) {
                    if (m_buffer.size() > maxChunkLine)
                        answer(PhoneImportServer::plain(400, QStringLiteral("Bad request")), true);
                    return;
                }
                const QByteArray line = m_buffer.left(end);
                m_buffer.remove(0, end + 2);
                if (m_stage == Stage::chunkEnd) {
                    // After each chunk's data, a bare CRLF must follow.
                    if (!line.isEmpty())
                        return answer(PhoneImportServer::plain(400, QStringLiteral("Bad request")), true);
                    m_stage = Stage::chunkSize;
                } else if (m_stage == Stage::trailers) {
                    // Trailer lines are skipped until the empty line that ends the body.
                    if (line.isEmpty())
                        finishBody();
                } else {
                    // Chunk extensions after ';' are ignored. At most 8 hex digits are accepted,
                    // so the size fits easily; e.g. "1a;x=y" gives 26.
                    const QByteArray sizeText = line.split(';').first().trimmed();
                    bool ok = !sizeText.isEmpty() && sizeText.size() <= 8;
                    const qlonglong size = ok ? sizeText.toLongLong(&ok, 16) : 0;
                    if (!ok || size < 0)
                        return answer(PhoneImportServer::plain(400, QStringLiteral("Bad request")), true);
                    if (size == 0) {
                        m_stage = Stage::trailers;
                    } else if (m_body.size() + size > m_server->limits().maxBody) {
                        return tooLarge();
                    } else {
                        m_remaining = qsizetype(size);
                        m_stage = Stage::chunkData;
                    }
                }
            } else if (m_stage == Stage::chunkData) {
                // Chunk data is taken as it arrives, possibly over several reads.
                const qsizetype take = std::min(m_remaining, m_buffer.size());
                m_body += m_buffer.left(take);
                m_buffer.remove(0, take);
                m_remaining -= take;
                if (m_remaining > 0)
                    return;
                m_stage = Stage::chunkEnd;
            }
        }
    }

    // Parses the head and answers it, or starts reading the body; false when the connection ends.
    bool startRequest(const QByteArray &text)
    {
        // Lines are split on '\n', and each header's trailing '\r' is removed below. The request
        // line must have exactly three space-separated parts and an HTTP/1.x version.
        const QList<QByteArray> lines = text.split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
            answer(PhoneImportServer::plain(400, QStringLiteral("Bad request")), true);
            return false;
        }
        PhoneRequestHead head;
        head.method = requestLine[0];
        const QByteArray &target = requestLine[1];
        // The query is whatever follows the first '?'; the path comparison later uses only the
        // part before it.
        const qsizetype question = target.indexOf('?');
        head.path = question < 0 ? target : target.left(question);
        head.query = question < 0 ? QByteArray() : target.mid(question + 1);
        head.remoteAddress = m_socket->peerAddress();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            // A header name must be non-empty and free of spaces, so "Host : x" is rejected. Names
            // are lowercased for header().
            if (colon <= 0 || line.left(colon).contains(' ')) {
                answer(PhoneImportServer::plain(400, QStringLiteral("Bad request")), true);
                return false;
            }
            head.headers.append(QPair<QByteArray, QByteArray>(line.left(colon).toLower(), line.mid(colon + 1).trimmed()));
        }
        int hosts = 0, lengths = 0;
        for (const auto &[name, value] : head.headers) {
            hosts += name == "host";
            lengths += name == "content-length";
        }
        const std::optional<QByteArray> encoding = head.header("transfer-encoding");
        const bool chunked = encoding && encoding->toLower() == "chunked";
        bool lengthOk = true;
        const qlonglong length = head.header("content-length") ? head.header("content-length")->toLongLong(&lengthOk) : 0;
        // Duplicate Host or Content-Length headers, a bad or negative length, any encoding other
        // than chunked, or chunked together with a length are all refused, so the body's framing
        // has only one reading.
        if (hosts > 1 || lengths > 1 || !lengthOk || length < 0 || (encoding && !chunked) ||
            (chunked && lengths > 0)) {
            answer(PhoneImportServer::plain(400, QStringLiteral("Bad request")), true);
            return false;
        }
        // Keep-alive applies only to HTTP/1.1 without "Connection: close"; HTTP/1.0 always closes
        // after the answer.
        m_keepAlive = requestLine[2] == "HTTP/1.1" &&
                      head.header("connection").value_or(QByteArray()).toLower() != "close";
        m_head = head;
        m_body.clear();
        const bool hasBody = chunked || length > 0;
        std::optional<PhoneAnswer> early = m_server->handleHead(head);
        if (early) {
            // A body left unread cannot be skipped safely: the connection ends with the answer.
            answer(*early, hasBody || !m_keepAlive, head.method == "HEAD");
            // Parsing continues on this connection only when it stays open after the early answer.
            return !hasBody && m_keepAlive;
        }
        // 100 Continue goes out only after the head has been accepted, so a refused post never
        // receives one.
        if (head.header("expect").value_or(QByteArray()).toLower() == "100-continue")
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        if (chunked) {
            m_stage = Stage::chunkSize;
        } else {
            // A POST with no body gets m_remaining 0; the body stage then finishes at once with an
            // empty body, which receive answers with the "empty" page.
            m_remaining = qsizetype(length);
            m_stage = Stage::body;
        }
        return true;
    }

    void tooLarge() { answer(PhoneImportServer::plain(413, QStringLiteral("Too large")), true); }

    void finishBody()
    {
        // The stage goes back to head before the answer, so any pipelined bytes are parsed as the
        // next request.
        const PhoneAnswer reply = m_server->receive(m_head, m_body);
        m_body.clear();
        m_stage = Stage::head;
        answer(reply, !m_keepAlive);
    }

    void answer(const PhoneAnswer &reply, bool close, bool headOnly = false)
    {
        // The status line always says HTTP/1.1, whatever version the request used.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
        for (const auto &[name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        // Content-Length always gives the full body size, so a HEAD answer announces the same
        // length a GET would.
        out += "content-length: " + QByteArray::number(reply.body.size()) + "\r\n";
        if (close)
            out += "connection: close\r\n";
        out += "\r\n";
        if (!headOnly)
            out += reply.body;
        m_socket->write(out);
        m_idle.start();
        // For a closing answer, the send side is shut now if everything is written, or else from
        // the bytesWritten handler once the buffer empties.
        if (close) {
            m_stage = Stage::closing;
            m_closeAfterWrite = true;
            if (m_socket->bytesToWrite() == 0)
                halfClose();
        } else {
            m_stage = Stage::head;
        }
    }

    PhoneImportServer *m_server;
    QTcpSocket *m_socket;
    QTimer m_idle;
    QByteArray m_buffer;
    QByteArray m_body;
    PhoneRequestHead m_head;
    // Bytes still to read for the current body or chunk.
    qsizetype m_remaining = 0;
    Stage m_stage = Stage::head;
    // Set for each request in startRequest.
    bool m_keepAlive = true;
    bool m_closeAfterWrite = false;
    bool m_halfClosed = false;
    bool m_dropped = false;
};

// ---- the server

std::optional<QByteArray> PhoneRequestHead::header(const QByteArray &lowerName) const
{
    // The first match wins. Stored names are lowercase, so callers must pass a lowercase name.
    for (const auto &[name, value] : headers)
        if (name == lowerName)
            return value;
    return std::nullopt;
}

QString drawPhoneImportToken()
{
    QString token;
    // Bytes 250–255 are discarded and drawn again, so the loop may need more than six draws.
    while (token.size() < 6) {
        unsigned char byte = 0;
        if (RAND_bytes(&byte, 1) != 1)
            throw std::runtime_error("secure random source failed");
        // 250 is the largest multiple of ten a byte holds: every digit is equally likely.
        if (byte < 250)
            token += QChar(u'0' + byte % 10);
    }
    return token;
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // Different sizes return at once; for equal sizes, the loop always visits every byte, whatever
    // differs.
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

PhoneImportServer::PhoneImportServer(PhoneImportTexts texts, PhoneImportLimits limits)
    : m_texts(std::move(texts)), m_limits(limits)
{
}

PhoneImportServer::~PhoneImportServer()
{
    close();
}

std::expected<std::unique_ptr<PhoneImportServer>, QString>
PhoneImportServer::start(const QHostAddress &address, PhoneImportTexts texts, PhoneImportLimits limits)
{
    // The server is owned by the unique_ptr, and the QTcpServer is its Qt child, so both go
    // together on every return path.
    std::unique_ptr<PhoneImportServer> server(new PhoneImportServer(std::move(texts), limits));
    server->m_server = new QTcpServer(server.get());
    // Port 0 lets the system pick a free port. On failure the error text is returned and the
    // half-built server is destroyed.
    if (!server->m_server->listen(address, 0))
        return std::unexpected(server->m_server->errorString());
    server->m_address = address;
    server->m_port = server->m_server->serverPort();
    // The token is drawn only after listening succeeds; the draw can throw, which the caller
    // catches.
    server->m_token = drawPhoneImportToken();
    QObject::connect(server->m_server, &QTcpServer::newConnection, server.get(), &PhoneImportServer::accept);
    return server;
}

void PhoneImportServer::accept()
{
    // Drains every pending socket. Any connection that arrives after close stopped listening is
    // aborted.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (!m_server->isListening()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // QPointer entries turn null when a connection deletes itself; openConnections counts only
        // the non-null ones.
        m_connections.append(new PhoneConnection(this, socket));
    }
}

QString PhoneImportServer::authority() const
{
    const QString host = m_address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + m_address.toString() + QLatin1Char(']')
                             : m_address.toString();
    return (host + QLatin1Char(':') + QString::number(m_port)).toLower();
}

QUrl PhoneImportServer::url() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_address.toString());
    url.setPort(m_port);
    url.setPath(QLatin1Char('/') + m_token);
    return url;
}

int PhoneImportServer::handled()
{
    // The count never goes below zero, even if handled() is called more often than entries
    // arrived.
    m_pending = std::max(0, m_pending - 1);
    return m_pending;
}

int PhoneImportServer::openConnections() const
{
    int open = 0;
    for (const QPointer<PhoneConnection> &c : m_connections)
        open += !c.isNull();
    return open;
}

void PhoneImportServer::close()
{
    // close stops listening, drops every live connection and forgets them all.
    if (m_server)
        m_server->close();
    for (const QPointer<PhoneConnection> &c : std::as_const(m_connections))
        if (c)
            c->drop();
    m_connections.clear();
}

void PhoneImportServer::miss()
{
    ++m_misses;
    // The server locks once misses reach lockAfterMisses; the locked signal fires only on the
    // first lock.
    if (m_misses >= m_limits.lockAfterMisses && !m_locked) {
        m_locked = true;
        emit locked();
    }
}

PhoneAnswer PhoneImportServer::plain(int status, const QString &text)
{
    PhoneAnswer answer;
    answer.status = status;
    answer.headers.append(QPair<QByteArray, QByteArray>("content-type", "text/plain; charset=utf-8"));
    secure(answer);
    answer.body = text.toUtf8();
    return answer;
}

PhoneAnswer PhoneImportServer::page(bool sent, int status, const std::optional<QString> &error) const
{
    PhoneAnswer answer;
    answer.status = status;
    answer.headers.append(QPair<QByteArray, QByteArray>("content-type", "text/html; charset=utf-8"));
    secure(answer);
    answer.body = phoneImportPage(m_texts, QLatin1Char('/') + m_token, error, sent).toUtf8();
    return answer;
}

std::optional<PhoneAnswer> PhoneImportServer::handleHead(const PhoneRequestHead &head)
{
    // Non-local peers and a locked server get the same 404 as a wrong path, but no miss is counted
    // for them.
    if (head.remoteAddress.isNull() || !isLocalNetwork(head.remoteAddress) || m_locked)
        return plain(404, QStringLiteral("Not found"));
    const QByteArray host = head.header("host").value_or(QByteArray()).toLower();
    const bool hostOk = constantTimeEquals(host, authority().toUtf8());
    // Host must equal the server's own authority and the path must be exactly "/" + token, e.g.
    // "/042917"; both comparisons take constant time.
    const bool pathOk = constantTimeEquals(head.path, '/' + m_token.toLatin1());
    if (!hostOk || !pathOk) {
        // Browsers ask for /favicon.ico on their own, so that path is not counted as a miss.
        if (head.path != "/favicon.ico")
            miss();
        return plain(404, QStringLiteral("Not found"));
    }
    if (head.method == "GET" || head.method == "HEAD")
        return page(queryHas(head.query, "sent"));
    if (head.method == "POST") {
        // The media type is compared without its parameters, so
        // "application/x-www-form-urlencoded; charset=UTF-8" is accepted.
        const QByteArray type = head.header("content-type").value_or(QByteArray()).split(';').first().trimmed().toLower();
        if (type != "application/x-www-form-urlencoded")
            return plain(415, QStringLiteral("Unsupported media type"));
        bool ok = true;
        const std::optional<QByteArray> declared = head.header("content-length");
        // An oversized declared length is refused before any body is read; an unparseable one was
        // already refused in startRequest.
        if (declared && declared->toLongLong(&ok) > m_limits.maxBody && ok)
            return plain(413, QStringLiteral("Too large"));
        // No early answer means the connection reads the body and then calls receive.
        return std::nullopt;
    }
    PhoneAnswer answer = plain(405, QStringLiteral("Method not allowed"));
    answer.headers.prepend(QPair<QByteArray, QByteArray>("allow", "GET, POST"));
    return answer;
}

PhoneAnswer PhoneImportServer::receive(const PhoneRequestHead &head, const QByteArray &body)
{
    if (body.size() > m_limits.maxBody)
        return plain(413, QStringLiteral("Too large"));
    const std::optional<QString> field = formLink(body);
    if (!field)
        return plain(400, QStringLiteral("Bad request"));
    const QString link = field->trimmed();
    // The link limit is measured in UTF-8 bytes after trimming.
    if (link.toUtf8().size() > m_limits.maxLink)
        return plain(413, QStringLiteral("Too large"));
    // An empty link gets the page back with status 400 and the "empty" text shown as its error.
    if (link.isEmpty())
        return page(false, 400, m_texts.empty);
    // When maxPending entries are still unhandled, the link is refused with 429 and no signal is
    // emitted.
    if (m_pending >= m_limits.maxPending)
        return plain(429, QStringLiteral("Too many requests"));
    ++m_pending;
    // The entry carries the trimmed link and the sender's address; the count raised above falls
    // again only through handled().
    emit entryReceived(PhoneEntry{link, head.remoteAddress});
    PhoneAnswer answer;
    answer.status = 303;
    // The 303 makes the browser fetch "/token?sent" with GET, which shows the sent notice; a
    // reload repeats that GET rather than the post.
    answer.headers.append(QPair<QByteArray, QByteArray>("location", ('/' + m_token + QStringLiteral("?sent")).toLatin1()));
    secure(answer);
    return answer;
}

} // namespace wendrake

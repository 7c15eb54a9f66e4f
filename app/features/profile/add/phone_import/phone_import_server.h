#pragma once

#include "phone_import_page.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>

class QTcpServer;

namespace wendrake {

// One link a phone sent: trimmed, not empty, at most 65 536 bytes in UTF-8.
struct PhoneEntry {
    QString link;
    QHostAddress remoteAddress;
};

// A request as far as the handler needs it before its body: names of headers lower-cased.
struct PhoneRequestHead {
    QByteArray method;
    QByteArray path;
    QByteArray query;
    QHostAddress remoteAddress;
    QList<QPair<QByteArray, QByteArray>> headers;

    // The value of the header, none when absent.
    std::optional<QByteArray> header(const QByteArray &lowerName) const;
};

struct PhoneAnswer {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

struct PhoneImportLimits {
    qsizetype maxBody = 0x30000;
    qsizetype maxLink = 65536;
    int maxPending = 20;
    int lockAfterMisses = 10;
    // A kept-alive or half-sent request is dropped after this long without a byte.
    std::chrono::milliseconds idleTimeout{30000};
};

class PhoneConnection;

// The small HTTP server a phone on the local network sends a link to: bound to one address, its
// page under a secret six-digit path, locked for good after ten wrong tries, and answering only
// senders of the local network. Plain HTTP/1.1 over QTcpServer, so that a body is refused while it
// arrives and idle connections end.
class PhoneImportServer : public QObject {
    Q_OBJECT
public:
    ~PhoneImportServer() override;

    // Binds to `address` on a port the system chooses and draws the token; the bind error's text
    // when the address cannot be bound.
    static std::expected<std::unique_ptr<PhoneImportServer>, QString>
    start(const QHostAddress &address, PhoneImportTexts texts, PhoneImportLimits limits = {});

    // http://<address>:<port>/<token>
    QUrl url() const;
    QString token() const { return m_token; }
    const PhoneImportLimits &limits() const { return m_limits; }

    // One accepted link handled by the user: the pending count drops by one, not below 0.
    int handled();
    int pending() const { return m_pending; }
    int misses() const { return m_misses; }
    bool isLocked() const { return m_locked; }
    int openConnections() const;

    // Stops listening and drops every open connection.
    void close();

    // The handler's first step, over the request's head: the answer, or none when a POST passed
    // its checks and its body is to be read.
    std::optional<PhoneAnswer> handleHead(const PhoneRequestHead &head);
    // The POST's whole body, once read within the limit.
    PhoneAnswer receive(const PhoneRequestHead &head, const QByteArray &body);

    static PhoneAnswer plain(int status, const QString &text);
    PhoneAnswer page(bool sent, int status = 200, const std::optional<QString> &error = std::nullopt) const;

signals:
    void entryReceived(const PhoneEntry &entry);
    // Once, when the tenth miss locked the server.
    void locked();

private:
    PhoneImportServer(PhoneImportTexts texts, PhoneImportLimits limits);
    void accept();
    void miss();
    QString authority() const;

    PhoneImportTexts m_texts;
    PhoneImportLimits m_limits;
    QTcpServer *m_server = nullptr;
    QHostAddress m_address;
    quint16 m_port = 0;
    QString m_token;
    int m_misses = 0;
    int m_pending = 0;
    bool m_locked = false;
    QList<QPointer<PhoneConnection>> m_connections;
};

// Six decimal digits, each drawn from the system's secure random source.
QString drawPhoneImportToken();

// Whether two texts are equal, in time that depends on their length only.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

} // namespace wendrake

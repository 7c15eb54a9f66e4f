#pragma once

// The client's own key and self-signed certificate for mutual TLS with the core.

#include <QCoro/QCoroTask>
#include <QString>

namespace wendrake {

struct GrpcClientIdentity {
    QString certificatePem; // begin line, LF, base64 in 64-character lines joined by CRLF, LF, end line
    QString privateKeyPem;  // PKCS#8, 64-character lines joined by LF

    // RSA 2048 (e 65537), a request for CN "QuorvelClient" signed SHA-256, and
    // the X.509 v3 certificate made from it: serial 1, 3650 days, client
    // authentication only. Slow: call it on a worker. Throws std::runtime_error.
    static GrpcClientIdentity generate();

    // client.crt and client.key in `directory` while they are usable, else a new
    // identity (made on a worker) written key first. The key file is owner-only.
    static QCoro::Task<GrpcClientIdentity> loadOrCreate(QString directory);

    // Both PEM texts carry their markers, the certificate parses and ends more
    // than 30 days from now, and the key belongs to it. Never throws.
    bool isUsable() const;

    bool operator==(const GrpcClientIdentity &) const = default;
};

// Replaces `path` by writing `<path>.tmp` in full and renaming it over. With
// `ownerOnly` the file is created readable and writable by its owner alone.
// Throws std::runtime_error.
void writeFileReplacing(const QString &path, const QByteArray &content, bool ownerOnly);

} // namespace wendrake

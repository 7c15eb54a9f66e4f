#include "quorvelcore/desktop/grpc_client_identity.h"

#include "quorvelcore/desktop/openssl_handles.h"

#include "core/directories/private_files.h"

#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace wendrake {
namespace {

constexpr auto kCertificateBegin = "-----BEGIN CERTIFICATE-----";
constexpr auto kCertificateEnd = "-----END CERTIFICATE-----";
constexpr auto kKeyBegin = "-----BEGIN PRIVATE KEY-----";
constexpr auto kKeyEnd = "-----END PRIVATE KEY-----";
constexpr long kValidDays = 3650;
constexpr std::time_t kRenewBefore = 30L * 24 * 3600;

using openssl::Bio;
using openssl::Cert;
using openssl::Deleter;
using openssl::Extension;
using openssl::Key;
using openssl::parseCertificate;
using openssl::Request;

[[noreturn]] void fail(const char *what)
{
    char buffer[256] = {};
    ERR_error_string_n(ERR_get_error(), buffer, sizeof buffer);
    ERR_clear_error();
    throw std::runtime_error(std::string(what) + ": " + buffer);
}

QString pemOf(const char *begin, const char *end, const QByteArray &der, const char *separator)
{
    const QByteArray base64 = der.toBase64();
    QStringList lines;
    for (qsizetype at = 0; at < base64.size(); at += 64)
        lines << QString::fromLatin1(base64.mid(at, 64));
    return QString::fromLatin1(begin) + QLatin1Char('\n') + lines.join(QLatin1String(separator)) + QLatin1Char('\n') +
           QString::fromLatin1(end);
}

template <typename T, typename Encode> QByteArray derOf(T *object, Encode encode)
{
    unsigned char *der = nullptr;
    const int size = encode(object, &der);
    if (size <= 0)
        fail("cannot encode DER");
    QByteArray out(reinterpret_cast<const char *>(der), size);
    OPENSSL_free(der);
    return out;
}

Request makeRequest(EVP_PKEY *key)
{
    Request request(X509_REQ_new());
    X509_NAME *name = X509_REQ_get_subject_name(request.get());
    if (!X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("QuorvelClient"),
                                    -1, -1, 0) ||
        !X509_REQ_set_pubkey(request.get(), key) || X509_REQ_sign(request.get(), key, EVP_sha256()) <= 0)
        fail("cannot make the certificate signing request");
    return request;
}

Cert certificateFrom(X509_REQ *request, EVP_PKEY *key)
{
    Cert cert(X509_new());
    const std::time_t now = std::time(nullptr);
    Key requestKey(X509_REQ_get_pubkey(request));
    if (!X509_set_version(cert.get(), X509_VERSION_3) || !ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1) ||
        !X509_set_subject_name(cert.get(), X509_REQ_get_subject_name(request)) ||
        !X509_set_issuer_name(cert.get(), X509_REQ_get_subject_name(request)) ||
        !ASN1_UTCTIME_adj(X509_getm_notBefore(cert.get()), now, 0, 0) ||
        !ASN1_UTCTIME_adj(X509_getm_notAfter(cert.get()), now, int(kValidDays), 0) || !requestKey ||
        !X509_set_pubkey(cert.get(), requestKey.get()))
        fail("cannot fill the client certificate");
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
    Extension usage(X509V3_EXT_conf_nid(nullptr, &context, NID_ext_key_usage, "clientAuth"));
    if (!usage || !X509_add_ext(cert.get(), usage.get(), -1))
        fail("cannot add the extended key usage");
    if (X509_sign(cert.get(), key, EVP_sha256()) <= 0)
        fail("cannot sign the client certificate");
    return cert;
}

} // namespace

GrpcClientIdentity GrpcClientIdentity::generate()
{
    Key key(EVP_RSA_gen(2048)); // public exponent 65537
    if (!key)
        fail("cannot make the RSA key");
    Request request = makeRequest(key.get());
    Cert cert = certificateFrom(request.get(), key.get());

    GrpcClientIdentity identity;
    identity.certificatePem = pemOf(kCertificateBegin, kCertificateEnd, derOf(cert.get(), i2d_X509), "\r\n");
    if (!identity.certificatePem.contains(QLatin1String(kCertificateBegin)))
        throw std::runtime_error("Failed to generate client certificate PEM.");
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, Deleter<PKCS8_PRIV_KEY_INFO_free>> pkcs8(EVP_PKEY2PKCS8(key.get()));
    if (!pkcs8)
        fail("cannot encode the private key");
    identity.privateKeyPem = pemOf(kKeyBegin, kKeyEnd, derOf(pkcs8.get(), i2d_PKCS8_PRIV_KEY_INFO), "\n");
    return identity;
}

bool GrpcClientIdentity::isUsable() const
{
    if (!certificatePem.contains(QLatin1String(kCertificateBegin)) || !privateKeyPem.contains(QLatin1String(kKeyBegin)))
        return false;
    const QByteArray certText = certificatePem.toUtf8(), keyText = privateKeyPem.toUtf8();
    Cert cert = parseCertificate(certText);
    Bio keyBio(BIO_new_mem_buf(keyText.constData(), int(keyText.size())));
    Key key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    if (!cert || !key)
        return false;
    std::time_t limit = std::time(nullptr) + kRenewBefore;
    // the end must lie strictly after now + 30 days
    if (X509_cmp_time(X509_get0_notAfter(cert.get()), &limit) <= 0)
        return false;
    // a certificate of another key would fail every handshake
    const bool matches = X509_check_private_key(cert.get(), key.get()) == 1;
    ERR_clear_error();
    return matches;
}

void writeFileReplacing(const QString &path, const QByteArray &content, bool ownerOnly)
{
    const QString temporary = path + QStringLiteral(".tmp");
    // a leftover could carry wider permissions; create afresh
    QFile::remove(temporary);
    QFile file(temporary);
    const auto permissions =
        ownerOnly ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                  : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions))
        throw std::runtime_error("cannot create " + temporary.toStdString() + ": " + file.errorString().toStdString());
    // On the disk before the rename: a crash must not leave an empty key in place of the old one.
    if (file.write(content) != content.size() || !syncToDisk(file)) {
        const std::string reason = file.errorString().toStdString();
        file.close();
        QFile::remove(temporary);
        throw std::runtime_error("cannot write " + temporary.toStdString() + ": " + reason);
    }
    file.close();
    std::error_code error;
    std::filesystem::rename(temporary.toStdU16String(), path.toStdU16String(), error);
    if (error) {
        QFile::remove(temporary);
        throw std::runtime_error("cannot replace " + path.toStdString() + ": " + error.message());
    }
}

QCoro::Task<GrpcClientIdentity> GrpcClientIdentity::loadOrCreate(QString directory)
{
    const QString certificatePath = directory + QStringLiteral("/client.crt");
    const QString keyPath = directory + QStringLiteral("/client.key");
    {
        QFile certificateFile(certificatePath), keyFile(keyPath);
        if (certificateFile.exists() && keyFile.exists() && certificateFile.open(QIODevice::ReadOnly) &&
            keyFile.open(QIODevice::ReadOnly)) {
            GrpcClientIdentity stored{QString::fromUtf8(certificateFile.readAll()),
                                      QString::fromUtf8(keyFile.readAll())};
            if (stored.isUsable())
                co_return stored;
        }
    }
    struct Made {
        GrpcClientIdentity identity;
        std::exception_ptr error;
    };
    // a named future: g++ 12 destroys a temporary inside co_await twice
    auto work = QtConcurrent::run([]() -> Made {
        try {
            return {generate(), nullptr};
        } catch (...) {
            return {{}, std::current_exception()};
        }
    });
    const Made made = co_await work;
    if (made.error)
        std::rethrow_exception(made.error);
    if (!QDir().mkpath(directory))
        throw std::runtime_error("cannot create the directory " + directory.toStdString());
    writeFileReplacing(keyPath, made.identity.privateKeyPem.toUtf8(), true);
    writeFileReplacing(certificatePath, made.identity.certificatePem.toUtf8(), false);
    co_return made.identity;
}

} // namespace wendrake

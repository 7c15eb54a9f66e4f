// The client identity: what generate() makes, and when a stored one is reused.
#include "quorvelcore/desktop/grpc_client_identity.h"
#include "support/test_support.h"
#include "task_failure.h"
#include "tls/tls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>

namespace wendrake {
namespace {

X509 *parse(const QString &pem)
{
    const QByteArray text = pem.toUtf8();
    BIO *bio = BIO_new_mem_buf(text.constData(), int(text.size()));
    X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return cert;
}

QString commonName(const X509_NAME *name)
{
    char buffer[128] = {};
    X509_NAME_get_text_by_NID(const_cast<X509_NAME *>(name), NID_commonName, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

TEST(GrpcClientIdentity, GeneratesTheClientCertificateAndPkcs8Key)
{
    const GrpcClientIdentity identity = GrpcClientIdentity::generate();
    X509 *cert = parse(identity.certificatePem);
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(X509_get_version(cert), X509_VERSION_3);
    EXPECT_EQ(ASN1_INTEGER_get(X509_get0_serialNumber(cert)), 1);
    EXPECT_EQ(commonName(X509_get_subject_name(cert)), "QuorvelClient");
    EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(cert), X509_get_issuer_name(cert)), 0);
    EXPECT_EQ(X509_NAME_entry_count(X509_get_subject_name(cert)), 1);
    EXPECT_EQ(ASN1_STRING_type(X509_get0_notBefore(cert)), V_ASN1_UTCTIME);
    EXPECT_EQ(ASN1_STRING_type(X509_get0_notAfter(cert)), V_ASN1_UTCTIME);
    int days = 0, seconds = 0;
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(cert), X509_get0_notAfter(cert)), 1);
    EXPECT_EQ(days, 3650);
    EXPECT_EQ(seconds, 0);
    EXPECT_EQ(X509_get_signature_nid(cert), NID_sha256WithRSAEncryption);

    ASSERT_EQ(X509_get_ext_count(cert), 1);
    X509_EXTENSION *extension = X509_get_ext(cert, 0);
    EXPECT_EQ(OBJ_obj2nid(X509_EXTENSION_get_object(extension)), NID_ext_key_usage);
    EXPECT_FALSE(X509_EXTENSION_get_critical(extension));
    auto *usages = static_cast<EXTENDED_KEY_USAGE *>(X509V3_EXT_d2i(extension));
    ASSERT_EQ(sk_ASN1_OBJECT_num(usages), 1);
    EXPECT_EQ(OBJ_obj2nid(sk_ASN1_OBJECT_value(usages, 0)), NID_client_auth);
    sk_ASN1_OBJECT_pop_free(usages, ASN1_OBJECT_free);

    EVP_PKEY *key = X509_get0_pubkey(cert);
    EXPECT_EQ(EVP_PKEY_get_base_id(key), EVP_PKEY_RSA);
    EXPECT_EQ(EVP_PKEY_get_bits(key), 2048);
    BIGNUM *exponent = nullptr;
    ASSERT_TRUE(EVP_PKEY_get_bn_param(key, "e", &exponent));
    EXPECT_EQ(BN_get_word(exponent), 65537u);
    BN_free(exponent);
    X509_free(cert);

    // the two PEM layouts differ in their line separators
    const QStringList certLines = identity.certificatePem.split(QStringLiteral("\r\n"));
    EXPECT_TRUE(identity.certificatePem.startsWith("-----BEGIN CERTIFICATE-----\n"));
    EXPECT_TRUE(identity.certificatePem.endsWith("\n-----END CERTIFICATE-----"));
    EXPECT_GT(certLines.size(), 2);
    EXPECT_EQ(certLines[1].size(), 64);
    EXPECT_TRUE(identity.privateKeyPem.startsWith("-----BEGIN PRIVATE KEY-----\n"));
    EXPECT_TRUE(identity.privateKeyPem.endsWith("\n-----END PRIVATE KEY-----"));
    EXPECT_FALSE(identity.privateKeyPem.contains('\r'));
    EXPECT_EQ(identity.privateKeyPem.split('\n')[1].size(), 64);
    EXPECT_TRUE(identity.isUsable());
}

GrpcClientIdentity madeFor(int days)
{
    auto made = devcore::makeSelfSigned("QuorvelClient", devcore::CertificateUse::client, days);
    EXPECT_TRUE(made) << made.error();
    return {QString::fromStdString(made->certificatePem), QString::fromStdString(made->privateKeyPem)};
}

struct StoredCase {
    const char *name;
    std::function<std::optional<GrpcClientIdentity>()> stored; // none: only client.crt is written
    bool kept;
};

TEST(GrpcClientIdentity, LoadOrCreateKeepsOnlyAUsableStoredIdentity)
{
    const std::vector<StoredCase> cases{
        {"usable for 31 more days", [] { return madeFor(31); }, true},
        {"ending in 29 days", [] { return madeFor(29); }, false},
        {"only client.crt", []() -> std::optional<GrpcClientIdentity> { return std::nullopt; }, false},
        {"PKCS#1 key marker",
         [] {
             auto identity = madeFor(100);
             identity.privateKeyPem.replace("PRIVATE KEY", "RSA PRIVATE KEY");
             return identity;
         },
         false},
        {"truncated certificate",
         [] {
             auto identity = madeFor(100);
             identity.certificatePem.chop(200);
             return identity;
         },
         false},
        {"certificate of another key",
         [] {
             auto identity = madeFor(100);
             identity.privateKeyPem = madeFor(100).privateKeyPem;
             return identity;
         },
         false},
    };
    for (const StoredCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir base;
        const QString dir = base.filePath("grpc");
        QDir().mkpath(dir);
        const auto stored = c.stored();
        test::writeFile(dir + "/client.crt", (stored ? stored->certificatePem : madeFor(100).certificatePem).toUtf8());
        if (stored)
            test::writeFile(dir + "/client.key", stored->privateKeyPem.toUtf8());

        const GrpcClientIdentity loaded = test::run(GrpcClientIdentity::loadOrCreate(dir));
        EXPECT_TRUE(loaded.isUsable());
        EXPECT_EQ(stored && loaded == *stored, c.kept);
        EXPECT_EQ(QString::fromUtf8(test::readFile(dir + "/client.crt")), loaded.certificatePem);
        EXPECT_EQ(QString::fromUtf8(test::readFile(dir + "/client.key")), loaded.privateKeyPem);
    }
}

TEST(GrpcClientIdentity, CreatesTheKeyOwnerOnlyAndLeavesNoTemporaryFile)
{
    QTemporaryDir base;
    const QString dir = base.filePath("nested/grpc");
    QDir().mkpath(dir);
    // a leftover temporary file with wide permissions must not pass them on
    test::writeFile(dir + "/client.key.tmp", "half");
    QFile::setPermissions(dir + "/client.key.tmp", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                       QFileDevice::WriteOther);

    const GrpcClientIdentity made = test::run(GrpcClientIdentity::loadOrCreate(dir));
    EXPECT_EQ(QFileInfo(dir + "/client.key").permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_FALSE(QFile::exists(dir + "/client.key.tmp"));
    EXPECT_FALSE(QFile::exists(dir + "/client.crt.tmp"));
    // a second run reuses what the first stored
    EXPECT_EQ(test::run(GrpcClientIdentity::loadOrCreate(dir)), made);
}

TEST(GrpcClientIdentity, AFolderNamedInCyrillicAndPersianLettersKeepsTheIdentity)
{
    QTemporaryDir base;
    const QString dir = base.filePath(QStringLiteral("Пользователь/داده‌ها/grpc"));
    QDir().mkpath(dir);
    const GrpcClientIdentity made = test::run(GrpcClientIdentity::loadOrCreate(dir));
    // Stored under the folder's own name: read back from there, not made again.
    EXPECT_EQ(QString::fromUtf8(test::readFile(dir + "/client.key")), made.privateKeyPem);
    EXPECT_EQ(QString::fromUtf8(test::readFile(dir + "/client.crt")), made.certificatePem);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), (QStringList{"client.crt", "client.key"}));
    EXPECT_EQ(test::run(GrpcClientIdentity::loadOrCreate(dir)), made);
}

TEST(GrpcClientIdentity, UnwritableDirectoryFails)
{
    QTemporaryDir base;
    test::writeFile(base.filePath("grpc"), "a file where the directory belongs");
    EXPECT_EQ(test::failureOf(GrpcClientIdentity::loadOrCreate(base.filePath("grpc"))),
              "cannot create the directory " + base.filePath("grpc").toStdString());
}

} // namespace
} // namespace wendrake

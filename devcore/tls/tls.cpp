/*
 * Makes a self-signed RSA key and certificate as PEM texts, and turns a PEM certificate into DER
 * bytes, all through OpenSSL. The OpenSSL objects are held by unique_ptr aliases whose deleter
 * calls the matching free function, so every early return releases them. Each failure returns what
 * was being done, followed by the text of the first entry in OpenSSL's error queue.
 */
#include "tls/tls.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace wendrake::devcore {
namespace {

// Takes the free function as a template argument, so Key, Cert and Bio carry no stored deleter.
template <auto fn> struct Deleter {
    template <typename T> void operator()(T *p) const { fn(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;

std::string opensslError(const char *what)
{
    char buffer[256] = {};
    ERR_error_string_n(ERR_get_error(), buffer, sizeof buffer);
    return std::string(what) + ": " + buffer;
}

std::string bioText(BIO *bio)
{
    // BIO_get_mem_data points data at the memory BIO's own bytes without copying, so the string
    // copies them while the BIO is still alive.
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(size));
}

bool addExtension(X509 *cert, int nid, const char *value)
{
    // The context names the certificate as both issuer and subject because it signs itself; no
    // configuration database is set, since every value passed in is a literal.
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    // The extension is freed whether or not adding it succeeded, because X509_add_ext stores a
    // copy.
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

} // namespace

std::expected<TlsIdentity, std::string> makeSelfSigned(const std::string &commonName, CertificateUse use, int days)
{
    Key key(EVP_RSA_gen(2048));
    if (!key)
        return std::unexpected(opensslError("cannot make the RSA key"));
    Cert cert(X509_new());
    // Version value 2 is X.509 v3, which extensions need; the serial number is always 1.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // notBefore lies 60 s in the past, so a peer whose clock is up to a minute behind still
    // accepts it; notAfter is days × 86400 s computed as long, e.g. the default 3650 days gives
    // 315,360,000 s.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(days) * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(commonName.c_str()),
                               -1, -1, 0);
    // The issuer is set to the subject name holding only the CN, which makes the certificate
    // self-issued.
    X509_set_issuer_name(cert.get(), name);
    const bool extensionsOk =
        use == CertificateUse::server
            ? addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost") &&
                  addExtension(cert.get(), NID_ext_key_usage, "serverAuth")
            : addExtension(cert.get(), NID_ext_key_usage, "clientAuth");
    if (!extensionsOk)
        return std::unexpected(opensslError("cannot add the certificate extensions"));
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        return std::unexpected(opensslError("cannot sign the certificate"));

    Bio certBio(BIO_new(BIO_s_mem()));
    Bio keyBio(BIO_new(BIO_s_mem()));
    // The private key is written unencrypted: no cipher and no passphrase are given.
    if (PEM_write_bio_X509(certBio.get(), cert.get()) != 1 ||
        PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::unexpected(opensslError("cannot write the PEM texts"));
    return TlsIdentity{bioText(certBio.get()), bioText(keyBio.get())};
}

std::expected<std::string, std::string> certificateDer(const std::string &pem)
{
    // The memory BIO reads pem in place, so pem must outlive bio, which holds here because both
    // live only for this call.
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Cert cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert)
        return std::unexpected(opensslError("not a PEM certificate"));
    unsigned char *der = nullptr;
    // Because der starts null, i2d_X509 allocates the buffer itself; it is copied into the string
    // and then released with OPENSSL_free.
    const int size = i2d_X509(cert.get(), &der);
    if (size <= 0)
        return std::unexpected(opensslError("cannot encode the certificate"));
    std::string out(reinterpret_cast<char *>(der), static_cast<size_t>(size));
    OPENSSL_free(der);
    return out;
}

} // namespace wendrake::devcore

#pragma once

#include <expected>
#include <string>

namespace wendrake::devcore {

// A key and its self-signed certificate, both as PEM.
struct TlsIdentity {
    std::string certificatePem;
    std::string privateKeyPem;
};

enum class CertificateUse { server, client };

// RSA 2048, SHA-256, valid from now for `days`. A server certificate names
// 127.0.0.1, ::1 and localhost so that clients can verify the host as well.
std::expected<TlsIdentity, std::string> makeSelfSigned(const std::string &commonName, CertificateUse use,
                                                       int days = 3650);

// The DER bytes of the first certificate in a PEM text.
std::expected<std::string, std::string> certificateDer(const std::string &pem);

} // namespace wendrake::devcore

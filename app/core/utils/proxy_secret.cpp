/*
 * Generates a proxy secret of eight characters from a 57-character alphabet, using OpenSSL random
 * bytes, with a dash after the fourth, as in "Ab3k-9QzR".
 */
#include "core/utils/proxy_secret.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>
#include <string_view>

namespace wendrake {

namespace {

// The alphabet leaves out I, O, l, 0 and 1.
constexpr std::string_view kAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ"
                                       "abcdefghijkmnopqrstuvwxyz"
                                       "23456789";
static_assert(kAlphabet.size() == 57);

// Uniform over the alphabet: bytes from 228 (4 * 57) up are drawn again.
char randomCharacter()
{
    // 256 − 256 % 57 = 228; accepting only bytes below it gives each character exactly four byte
    // values.
    constexpr unsigned limit = 256 - 256 % kAlphabet.size();
    for (;;) {
        std::array<unsigned char, 16> bytes{};
        // A failing random source throws, so no secret is built from unfilled bytes.
        if (RAND_bytes(bytes.data(), int(bytes.size())) != 1)
            throw std::runtime_error("secure random source failed");
        for (unsigned char b : bytes)
            if (b < limit)
                return kAlphabet[b % kAlphabet.size()];
    }
}

} // namespace

QString generateProxySecret()
{
    QString secret;
    for (int i = 0; i < 8; ++i) {
        if (i == 4)
            secret += QLatin1Char('-');
        secret += QLatin1Char(randomCharacter());
    }
    return secret;
}

} // namespace wendrake

// libFuzzer target for the parsers of pasted and deep-linked text.
#include "utils/link_parser.h"
#include "utils/validators.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks how the rest becomes text: as UTF-8 (malformed sequences
    // replaced), or as raw UTF-16 units, which can hold lone surrogates.
    const char *rest = reinterpret_cast<const char *>(data + 1);
    const qsizetype length = qsizetype(size - 1);
    const QString text =
        data[0] & 1 ? QString(reinterpret_cast<const QChar *>(rest), length / 2) : QString::fromUtf8(rest, length);

    if (const auto link = wendrake::LinkParser::parse(text)) {
        // A found link always names something to fetch.
        if (link->url.isEmpty())
            __builtin_trap();
    }
    wendrake::LinkParser::simple(text);
    wendrake::LinkParser::deep(text);
    const qsizetype half = text.size() / 2;
    wendrake::LinkParser::generateSubShareLink(text.left(half), text.mid(half));
    wendrake::safeDecodeBase64(text);

    wendrake::isUrl(text);
    wendrake::isPort(text);
    wendrake::isPortOrPortRange(text);
    wendrake::isDomain(text);
    wendrake::isDomainSuffix(text);
    wendrake::isIpCidr(text);
    wendrake::isProcessName(text);
    wendrake::isProcessPath(text);
    return 0;
}

// The message a later start sends: its round trip, its bounds and every bad shape.
#include "linux/forward_message.h"

#include <gtest/gtest.h>

using namespace wendrake::launcher;

namespace {

// Writes v as four bytes, most significant first; be32(6) gives 00 00 00 06, the length form the
// messages below are built from.
QByteArray be32(quint32 v)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((v >> shift) & 0xFF));
    return out;
}

} // namespace

TEST(LauncherForwardMessage, ArgumentsSurviveInPiecesAndEmpty)
{
    // Covers an empty argument and characters that take two, three and four bytes in UTF-8.
    const QStringList arguments{QStringLiteral("wendrake://import/https%3A%2F%2Fe.x#name"), QString(),
                                QStringLiteral("Ωmega ✓ 😀"), QStringLiteral("--autostart")};
    const std::optional<QByteArray> message = encodeForwardMessage(arguments);
    ASSERT_TRUE(message);
    // The reader keeps partial input between feed calls.
    ForwardReader reader;
    // Byte by byte: the reader waits for the whole message.
    for (qsizetype i = 0; i + 1 < message->size(); ++i)
        ASSERT_EQ(reader.feed(message->mid(i, 1)), ForwardReader::State::incomplete) << i;
    EXPECT_EQ(reader.feed(message->right(1)), ForwardReader::State::done);
    EXPECT_EQ(reader.arguments(), arguments);

    ForwardReader none;
    // An empty list still encodes to a complete message that decodes to no arguments.
    EXPECT_EQ(none.feed(*encodeForwardMessage({})), ForwardReader::State::done);
    EXPECT_TRUE(none.arguments().isEmpty());
}

TEST(LauncherForwardMessage, OversizedArgumentsAreNotSent)
{
    // Both bounds are checked before sending: the count passes at kMaxForwardArguments and fails
    // one above.
    EXPECT_FALSE(encodeForwardMessage({QString(kMaxForwardBytes, QLatin1Char('a'))}));
    EXPECT_FALSE(encodeForwardMessage(QStringList(kMaxForwardArguments + 1, QStringLiteral("a"))));
    EXPECT_TRUE(encodeForwardMessage(QStringList(kMaxForwardArguments, QStringLiteral("a"))));
}

TEST(LauncherForwardMessage, BadMessagesAreRefused)
{
    // One well-formed argument of six bytes, length 2 then ab, so be32(6) + arg is a complete
    // message.
    const QByteArray arg = be32(2) + "ab";
    const std::vector<std::pair<const char *, QByteArray>> cases{
        {"oversized length", be32(static_cast<quint32>(kMaxForwardBytes) + 1)},
        {"huge length", QByteArray("\xff\xff\xff\xff", 4)},
        {"argument past the end", be32(6) + be32(3) + "ab"},
        {"cut argument length", be32(2) + QByteArray("\0\0", 2)},
        {"not UTF-8", be32(6) + be32(2) + "\xc3\x28"},
        {"cut UTF-8 sequence", be32(5) + be32(1) + "\xe2"},
        {"bytes after the message", be32(6) + arg + "x"},
    };
    // Example: be32(6) + be32(3) + ab has a six-byte body whose argument claims three bytes where
    // only two follow, so it is bad.
    for (const auto &[name, bytes] : cases) {
        ForwardReader reader;
        EXPECT_EQ(reader.feed(bytes), ForwardReader::State::bad) << name;
        EXPECT_TRUE(reader.arguments().isEmpty()) << name;
        // Once bad, a reader stays bad even when fed a valid message.
        EXPECT_EQ(reader.feed(*encodeForwardMessage({})), ForwardReader::State::bad) << name << ": stays refused";
    }
    // A body of (kMaxForwardArguments + 1) × 4 bytes holding that many empty arguments: its bytes
    // stay in bounds, but the count does not.
    QByteArray many = be32(static_cast<quint32>((kMaxForwardArguments + 1) * 4));
    for (int i = 0; i <= kMaxForwardArguments; ++i)
        many += be32(0);
    ForwardReader reader;
    EXPECT_EQ(reader.feed(many), ForwardReader::State::bad);
}

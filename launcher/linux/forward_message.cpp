/*
 * Frames a list of strings as one message and reads it back. The message is a 4-byte big-endian
 * body length, then, for each argument, a 4-byte big-endian length followed by its UTF-8 bytes.
 * The reader gathers fed chunks until exactly one whole message is present and then parses it.
 * Once done or bad it ignores further input, and a refusal records the fault and drops everything
 * read so far.
 */
#include "forward_message.h"

#include <QStringDecoder>

namespace wendrake::launcher {

namespace {

void appendLength(QByteArray &out, quint32 value)
{
    // The most significant byte comes first; e.g. 258 is written as 00 00 01 02.
    out.append(static_cast<char>((value >> 24) & 0xFF));
    out.append(static_cast<char>((value >> 16) & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
    out.append(static_cast<char>(value & 0xFF));
}

quint32 lengthAt(const QByteArray &bytes, qsizetype at)
{
    // Reads the four bytes at at as a big-endian number; callers make sure four bytes are there.
    const auto byte = [&](qsizetype i) { return static_cast<quint32>(static_cast<unsigned char>(bytes[at + i])); };
    return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

} // namespace

std::optional<QByteArray> encodeForwardMessage(const QStringList &arguments)
{
    // The argument count is checked up front and the body size after each argument, so an
    // oversized list stops early; ["ab"] becomes 00 00 00 06, then 00 00 00 02, then "ab".
    if (arguments.size() > kMaxForwardArguments)
        return std::nullopt;
    QByteArray body;
    for (const QString &argument : arguments) {
        const QByteArray text = argument.toUtf8();
        appendLength(body, static_cast<quint32>(text.size()));
        body.append(text);
        if (body.size() > kMaxForwardBytes)
            return std::nullopt;
    }
    QByteArray message;
    appendLength(message, static_cast<quint32>(body.size()));
    message.append(body);
    return message;
}

ForwardReader::State ForwardReader::refuse(const char *fault)
{
    m_fault = fault;
    m_arguments.clear();
    m_buffer.clear();
    m_state = State::bad;
    return m_state;
}

ForwardReader::State ForwardReader::feed(const QByteArray &bytes)
{
    if (m_state != State::incomplete)
        return m_state;
    m_buffer.append(bytes);
    if (m_buffer.size() < 4)
        return m_state;
    const quint32 length = lengthAt(m_buffer, 0);
    // The claimed length is checked as soon as four bytes arrive, so an oversized claim is refused
    // without buffering its body.
    if (length > static_cast<quint32>(kMaxForwardBytes))
        return refuse("oversized message");
    const qsizetype total = 4 + static_cast<qsizetype>(length);
    if (m_buffer.size() < total)
        return m_state;
    // A stream carries exactly one message, so any byte past its end refuses the whole thing.
    if (m_buffer.size() > total)
        return refuse("bytes after the message");
    return parseBody();
}

ForwardReader::State ForwardReader::parseBody()
{
    qsizetype at = 4;
    // A body of length 0 ends in done with no arguments.
    while (at < m_buffer.size()) {
        if (m_buffer.size() - at < 4)
            return refuse("truncated argument length");
        const quint32 length = lengthAt(m_buffer, at);
        at += 4;
        if (length > static_cast<quint32>(m_buffer.size() - at))
            return refuse("argument longer than the message");
        // The argument count is checked before each decode, so the reader's limit matches the one
        // on encoding.
        if (m_arguments.size() >= kMaxForwardArguments)
            return refuse("too many arguments");
        // A new stateless decoder for each argument keeps an error in one argument from carrying
        // into the next; any invalid sequence refuses the whole message.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(QByteArrayView(m_buffer).sliced(at, length));
        if (decoder.hasError())
            return refuse("argument is not UTF-8");
        m_arguments.append(text);
        at += length;
    }
    m_buffer.clear();
    m_state = State::done;
    return m_state;
}

} // namespace wendrake::launcher

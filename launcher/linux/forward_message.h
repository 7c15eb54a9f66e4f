#pragma once

// What a second start sends to the running instance over the local socket: a 4-byte big-endian
// length, then that many bytes holding each argument as a 4-byte big-endian length and its UTF-8
// text. The running instance answers with one byte once the arguments are handled.

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace wendrake::launcher {

inline constexpr qsizetype kMaxForwardBytes = 64 * 1024;
inline constexpr qsizetype kMaxForwardArguments = 256;
inline constexpr char kForwardAnswer = '\x01';

// Empty when the arguments do not fit the bounds (the second start then sends nothing).
std::optional<QByteArray> encodeForwardMessage(const QStringList &arguments);

// Reads one message as its bytes arrive.
class ForwardReader {
public:
    enum class State { incomplete, done, bad };

    // Takes the bytes read so far; once done or bad, further bytes are ignored.
    State feed(const QByteArray &bytes);
    State state() const { return m_state; }
    const QStringList &arguments() const { return m_arguments; }
    // Why the message was refused (for the log).
    const char *fault() const { return m_fault; }

private:
    State refuse(const char *fault);
    State parseBody();

    QByteArray m_buffer;
    QStringList m_arguments;
    State m_state = State::incomplete;
    const char *m_fault = "";
};

} // namespace wendrake::launcher

#pragma once

#include <QString>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <ostream>

namespace wendrake::test {

// Runs a task to completion on the event loop and returns its value.
template <typename T> T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
inline void run(QCoro::Task<void> task)
{
    QCoro::waitFor(std::move(task));
}

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &content);

} // namespace wendrake::test

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

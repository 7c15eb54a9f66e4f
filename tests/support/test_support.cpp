#include "support/test_support.h"

#include <QFile>

namespace wendrake::test {

QString sourceRoot()
{
    return QStringLiteral(WENDRAKE_SOURCE_ROOT);
}

QString devcoreBinDir()
{
    return QStringLiteral(WENDRAKE_BIN_DIR);
}

QString devcoreEngine()
{
    return devcoreBinDir() + QStringLiteral("/QuorvelCoreEngine");
}

QString devcoreLibrary()
{
    return devcoreBinDir() + QStringLiteral("/libquorvel-core.so");
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
}

} // namespace wendrake::test

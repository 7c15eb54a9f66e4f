#include "features/auto_start/notifier/auto_start_notifier.h"

#include "core/logger/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace wendrake {

QString autoStartEntryPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/wendrake.desktop");
}

std::expected<bool, QString> readAutoStartEntry(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    bool inEntry = false;
    bool on = true;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed().toLower();
        if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            on = false;
        if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false"))
            on = false;
    }
    return on;
}

namespace {

QCoro::Task<ProviderResult<bool>> buildAutoStart(Ref)
{
    const auto on = readAutoStartEntry(autoStartEntryPath());
    if (!on) {
        appLogger(QStringLiteral("AutoStartNotifier")).warning(QStringLiteral("reading start at login failed"), on.error());
        co_return false;
    }
    co_return *on;
}

} // namespace

const AsyncProvider<bool> autoStartNotifierProvider(QStringLiteral("autoStartNotifierProvider"), Lifetime::keepAlive,
                                                    buildAutoStart);

} // namespace wendrake

/*
 * Provides start at login through an XDG autostart desktop entry in the user's config directory.
 * enable writes a whole entry atomically, disable deletes the file, and isEnabled parses the file
 * to decide whether it is this program's entry and switched on. The Exec value is built by the
 * same function for writing and for checking, so an entry reads as on only when its Exec value
 * matches exactly what enable would write.
 */
#include "features/auto_start/platform/xdg_auto_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace wendrake {

namespace {

// Entries of our name are small; anything larger is not ours and is not read whole.
constexpr qint64 kEntryReadLimit = 64 * 1024;

// Wraps the text in double quotes and backslash-escapes the four characters that keep a special
// meaning inside them; a"b becomes "a\"b".
QString quotedArgument(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return u'"' + out + u'"';
}

// A desktop entry's string value: backslashes, and the field codes' percent sign, escaped.
QString entryValue(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'%')
            out += QStringLiteral("%%");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

} // namespace

QString xdgAutoStartDirectory()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty or relative XDG_CONFIG_HOME falls back to ~/.config.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString desktopExecLine(const QString &programPath, bool quoted, const QStringList &arguments)
{
    // Only the program path can be quoted; the arguments are joined as they are written.
    QStringList parts{quoted ? quotedArgument(programPath) : programPath};
    for (const QString &argument : arguments)
        parts << argument;
    return entryValue(parts.join(u' '));
}

QString XdgAutoStart::entryPath() const
{
    QString name = m_entry.name;
    // Slashes in the name become underscores, so the name cannot point into another directory;
    // "a/b" gives a_b.desktop.
    name.replace(u'/', u'_');
    return xdgAutoStartDirectory() + u'/' + name + QStringLiteral(".desktop");
}

std::expected<bool, QString> XdgAutoStart::isEnabled() const
{
    const QString path = entryPath();
    const QFileInfo info(path);
    // A missing file is plainly off, not an error.
    if (!info.exists())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // A file over the limit is treated as not ours and reads as off without its contents being
    // read.
    if (file.size() > kEntryReadLimit)
        return false;
    const QString expected = desktopExecLine(m_entry.programPath, m_entry.quoted, m_entry.arguments);
    bool inEntry = false;
    bool sawGroup = false;
    bool runsUs = false;
    bool off = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            // Only keys inside [Desktop Entry] count. Any other group header ends that group, and
            // the keys after it are skipped until the group appears again.
            inEntry = line == QLatin1String("[Desktop Entry]");
            sawGroup = sawGroup || inEntry;
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Exec"))
            runsUs = value == expected;
        else if (key == QLatin1String("Hidden") && value.toLower() == QLatin1String("true"))
            off = true;
        else if (key == QLatin1String("X-GNOME-Autostart-enabled") && value.toLower() == QLatin1String("false"))
            off = true;
    }
    // All three conditions must hold: a file without the group, with a different Exec, or switched
    // off reads as off.
    return sawGroup && runsUs && !off;
}

std::expected<void, QString> XdgAutoStart::enable()
{
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return std::unexpected(QStringLiteral("cannot make %1").arg(QFileInfo(path).absolutePath()));
    // Each enable writes a fresh entry, so it replaces any file of that name, edits such as Hidden
    // included.
    const QString content = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nTerminal=false\n"
                                           "X-GNOME-Autostart-enabled=true\n")
                                .arg(entryValue(m_entry.name),
                                     desktopExecLine(m_entry.programPath, m_entry.quoted, m_entry.arguments));
    // QSaveFile writes to a temporary file and commit puts it in place, so a failed write leaves
    // the previous file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    file.write(content.toUtf8());
    if (!file.commit())
        return std::unexpected(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return {};
}

std::expected<void, QString> XdgAutoStart::disable()
{
    const QString path = entryPath();
    // Removing an entry that does not exist succeeds.
    if (!QFileInfo::exists(path))
        return {};
    QFile file(path);
    if (!file.remove())
        return std::unexpected(QStringLiteral("cannot remove %1: %2").arg(path, file.errorString()));
    return {};
}

#ifndef _WIN32
// Builds other than Windows use this facility; Windows uses the one in win_auto_start_facility.
std::unique_ptr<AutoStartFacility> platformAutoStartFacility()
{
    return std::make_unique<XdgAutoStart>();
}
#endif

} // namespace wendrake

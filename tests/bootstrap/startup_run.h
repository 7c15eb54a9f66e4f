#pragma once

#include <QDir>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace wendrake::test {

// One start of the program in a fresh home, run to its end by the probe.
class StartupRun {
public:
    StartupRun();

    // Where the program keeps its files in this home.
    QString baseDir() const { return m_home.filePath(QStringLiteral("data/Wendrake/Wendrake")); }
    QString basePath(const QString &name) const { return QDir(baseDir()).filePath(name); }
    QString homePath(const QString &name) const { return m_home.filePath(name); }
    void setEnv(const QString &name, const QString &value) { m_env.insert(name, value); }
    void writeBase(const QString &name, const QByteArray &content) const;
    void writePreferences(const QByteArray &json) const { writeBase(QStringLiteral("preferences.json"), json); }

    // Runs the probe with these options; false when it did not end by itself.
    bool start(QStringList probeOptions = {}, QStringList programArguments = {});

    int exitCode() const { return m_exitCode; }
    const QStringList &lines() const { return m_lines; }
    // The step names of the "initializing [...]" lines, in order.
    QStringList steps() const;
    // The line that holds `text`, or none.
    std::optional<QString> line(const QString &text) const;
    bool has(const QString &text) const { return line(text).has_value(); }
    // The database file's user_version, or -1.
    int dbVersion(const QString &file = QStringLiteral("db.sqlite")) const;
    QString output() const { return m_output; }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    QStringList m_lines;
    QString m_output;
    int m_exitCode = -1;
};

} // namespace wendrake::test

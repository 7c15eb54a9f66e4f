#pragma once

#include "core/directories/app_directories.h"
#include "core/logger/logger.h"
#include "core/preferences/preferences_notifier.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wendrake::test {

// Every record logged while it lives, as the log file and the viewer would show it.
class LogCapture {
public:
    LogCapture() : m_level(logroot::level())
    {
        logroot::setLevel(Level::ALL);
        m_id = logroot::subscribe([this](const LogRecord &r) { records.push_back(r); });
    }
    ~LogCapture()
    {
        logroot::unsubscribe(m_id);
        logroot::setLevel(m_level);
    }
    // Each record's line followed by its error text, without the time: its digits ("…:47.114711")
    // can hold any number a test looks for.
    QStringList texts() const
    {
        QStringList out;
        for (const auto &r : records)
            out.append(formatRecord(r).section(u' ', 1) + QStringLiteral(" | ") + r.error.value_or(QString()));
        return out;
    }
    bool has(const QString &part) const
    {
        for (const QString &t : texts())
            if (t.contains(part))
                return true;
        return false;
    }

    std::vector<LogRecord> records;

private:
    Level m_level;
    int m_id = 0;
};

// A container whose application-support directory is a fresh temporary one.
class PreferencesFixture : public ::testing::Test {
protected:
    QString storePath() const { return m_dir.filePath(QString::fromLatin1(PreferencesStore::fileName)); }
    QString dirPath() const { return m_dir.path(); }

    std::unique_ptr<ProviderContainer> makeContainer() const
    {
        const QDir dir(m_dir.path());
        return std::make_unique<ProviderContainer>(
            std::vector<Override>{appDirectoriesProvider.overrideWithValue(Directories{dir, QDir::temp(), dir})});
    }

    std::optional<PreferencesStore> openStore(ProviderContainer &container) const
    {
        const auto store = run(container.future(sharedPreferencesProvider));
        if (!store)
            ADD_FAILURE() << store.error().message.toStdString();
        return store ? std::optional<PreferencesStore>(*store) : std::nullopt;
    }

    static void turn()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir m_dir;
};

} // namespace wendrake::test

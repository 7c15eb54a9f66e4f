#pragma once

#include "core/localization/translations_loader.h"
#include "core/logger/logger.h"

#include <QCoreApplication>
#include <QString>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <vector>

namespace wendrake::test {

inline QString l10nFixtures()
{
    return qEnvironmentVariable("WENDRAKE_TEST_DATA") + QStringLiteral("/fixtures");
}

// Locale files come from the fixtures, and nothing read by another test is kept.
class CatalogueFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearLoadedCatalogues();
        setCatalogueDirectory(l10nFixtures());
    }
    void TearDown() override
    {
        // A load still reading on a worker would otherwise land in the next test's cache.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        setCatalogueDirectory({});
        clearLoadedCatalogues();
    }
};

// Records what reaches the root logger while it lives.
class LogCapture {
public:
    LogCapture()
    {
        logroot::setLevel(Level::ALL);
        m_id = logroot::subscribe([this](const LogRecord &r) { records.push_back(r); });
    }
    ~LogCapture() { logroot::unsubscribe(m_id); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    int count(Level level, const QString &part) const
    {
        int n = 0;
        for (const auto &r : records)
            n += r.level == level && r.message.contains(part);
        return n;
    }

    std::vector<LogRecord> records;

private:
    int m_id = 0;
};

} // namespace wendrake::test

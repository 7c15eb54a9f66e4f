/*
 * Checks LogRing, the bounded in-memory record store. It keeps the newest records up to its
 * capacity, counts each add and clear in its revision, and filters by category, minimum level and
 * message text. A helper builds records carrying only the fields these tests compare.
 */
#include "core/logger/log_ring.h"

#include <gtest/gtest.h>

using namespace wendrake;

namespace {
LogRecord rec(const char *logger, Level level, const QString &message)
{
    LogRecord r;
    r.loggerName = QString::fromUtf8(logger);
    r.level = level;
    r.message = message;
    return r;
}
} // namespace

TEST(LogRing, CapacityKeepsTheNewest)
{
    LogRing ring;
    // 1001 adds against a capacity of 1000 drop the oldest, "0", so "1" is in front while the
    // revision still counts all 1001.
    for (int i = 0; i < 1001; ++i)
        ring.add(rec("app.a", Level::INFO, QString::number(i)));
    EXPECT_EQ(ring.length(), 1000);
    EXPECT_EQ(ring.revision(), 1001);
    EXPECT_EQ(ring.records().front().message, QStringLiteral("1"));

    ring.setCapacity(5000);
    for (int i = 1001; i < 3001; ++i)
        ring.add(rec("app.a", Level::INFO, QString::number(i)));
    EXPECT_EQ(ring.length(), 3000);
    // Shrinking from 3000 records to 1000 drops the oldest 2000, leaving "2001" through "3000".
    ring.setCapacity(1000);
    EXPECT_EQ(ring.length(), 1000);
    EXPECT_EQ(ring.records().front().message, QStringLiteral("2001"));
    EXPECT_EQ(ring.records().back().message, QStringLiteral("3000"));

    ring.setCapacity(-3); // ignored
    EXPECT_EQ(ring.capacity(), 1000);
    // Unlike a negative value, zero is accepted and makes each add discard its record at once.
    ring.setCapacity(0);
    ring.add(rec("app.a", Level::INFO, QStringLiteral("x")));
    EXPECT_EQ(ring.length(), 0);
    const auto before = ring.revision();
    // clear bumps the revision even though the ring is already empty here.
    ring.clear();
    EXPECT_EQ(ring.revision(), before + 1);
}

TEST(LogRing, Views)
{
    LogRing ring;
    ring.add(rec("boot.bootstrap", Level::INFO, QStringLiteral("boot step")));
    ring.add(rec("app.Home", Level::WARNING, QStringLiteral("home Warn")));
    ring.add(rec("infra.Repo", Level::SEVERE, QStringLiteral("repo failed")));
    ring.add(rec("core.core", Level::SHOUT, QStringLiteral("core died")));
    ring.add(rec("other", Level::FINE, QStringLiteral("misc")));

    auto names = [](const std::vector<LogRecord> &v) {
        QStringList out;
        for (const auto &r : v)
            out << r.loggerName;
        return out.join(u',');
    };
    // Category follows the logger-name prefix: boot and core match their own, and infra or an
    // unprefixed name fall into app.
    EXPECT_EQ(names(ring.view(LogCategory::app, Level::ALL)), QStringLiteral("app.Home,infra.Repo,other"));
    EXPECT_EQ(names(ring.view(LogCategory::boot, Level::ALL)), QStringLiteral("boot.bootstrap"));
    EXPECT_EQ(names(ring.view(LogCategory::core, Level::ALL)), QStringLiteral("core.core"));
    // The level is a minimum, so WARNING, SEVERE and SHOUT pass, and std::nullopt means any
    // category.
    EXPECT_EQ(names(ring.view(std::nullopt, Level::WARNING)), QStringLiteral("app.Home,infra.Repo,core.core"));
    EXPECT_EQ(names(ring.view(std::nullopt, Level::ALL, QString())), names(ring.view(std::nullopt, Level::ALL)));
    // Case-sensitive, message only.
    EXPECT_EQ(names(ring.view(std::nullopt, Level::ALL, QStringLiteral("Warn"))), QStringLiteral("app.Home"));
    // "Repo" appears only in a logger name, so the message-only search finds nothing.
    EXPECT_EQ(names(ring.view(std::nullopt, Level::ALL, QStringLiteral("Repo"))), QString());
}

#include "utils/uri_utils.h"

#include "core/logger/logger.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace wendrake;

namespace {

// Answers by scheme and records what it was asked.
class FakeLauncher final : public UriLauncher {
public:
    struct Answer {
        bool can = true;
        bool opens = true;
        bool throws = false;
    };
    std::map<QString, Answer> answers;
    QStringList asked;
    std::vector<std::pair<QString, Mode>> launched;

    QCoro::Task<bool> canLaunch(QUrl uri) override
    {
        asked << uri.toString();
        const Answer a = answers[uri.scheme()];
        if (a.throws)
            throw std::runtime_error("platform channel gone");
        co_return a.can;
    }
    QCoro::Task<bool> launch(QUrl uri, Mode mode) override
    {
        launched.emplace_back(uri.toString(), mode);
        co_return answers[uri.scheme()].opens;
    }
};

class UriUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logroot::setLevel(Level::ALL);
        m_sink = logroot::subscribe([this](const LogRecord &r) {
            if (r.loggerName == QLatin1String("infra.UriUtils"))
                lines << shortName(r.level) + QLatin1Char(' ') + r.message +
                             (r.error ? QLatin1String(" | ") + *r.error : QString());
        });
        UriUtils::setLauncher(fake);
    }
    void TearDown() override
    {
        logroot::unsubscribe(m_sink);
        UriUtils::setLauncher(nullptr);
    }

    std::shared_ptr<FakeLauncher> fake = std::make_shared<FakeLauncher>();
    QStringList lines;

private:
    int m_sink = 0;
};

} // namespace

TEST_F(UriUtilsTest, TryLaunchOutcomes)
{
    struct Case {
        const char *uri;
        FakeLauncher::Answer answer;
        bool result;
        int launches;
        const char *lastLine;
    } cases[] = {
        {"https://example.com/page", {true, true, false}, true, 1, "debug launching [https://example.com/page]"},
        {"mailto:help@example.com", {true, true, false}, true, 1, "debug launching [mailto:help@example.com]"},
        {"http://example.com", {false, true, false}, false, 0, "warn can't launch [http://example.com]"},
        {"http://example.com", {true, false, false}, false, 1, "warn no app opened [http://example.com]"},
        {"https://example.com",
         {true, true, true},
         false,
         0,
         "warn error launching [https://example.com] | platform channel gone"},
    };
    for (const auto &c : cases) {
        const QUrl uri(QString::fromUtf8(c.uri));
        fake->answers[uri.scheme()] = c.answer;
        fake->launched.clear();
        lines.clear();
        EXPECT_EQ(test::run(UriUtils::tryLaunch(uri)), c.result) << c.uri;
        EXPECT_EQ(int(fake->launched.size()), c.launches) << c.uri;
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first(), QStringLiteral("debug launching [%1]").arg(uri.toString()));
        EXPECT_EQ(lines.last(), QString::fromUtf8(c.lastLine));
        for (const auto &[_, mode] : fake->launched)
            EXPECT_EQ(mode, UriLauncher::Mode::externalApplication);
    }
}

TEST_F(UriUtilsTest, OtherSchemesAreRefusedUnasked)
{
    for (const char *text : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "tg://resolve?domain=x",
                             "/relative/path", "data:text/html,<b>x</b>"}) {
        const QUrl uri(QString::fromUtf8(text));
        fake->answers[uri.scheme()] = {true, true, false};
        lines.clear();
        EXPECT_FALSE(test::run(UriUtils::tryLaunch(uri))) << text;
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral("warn refused to launch ["))) << lines.last().toStdString();
    }
    EXPECT_TRUE(fake->asked.isEmpty());
    EXPECT_TRUE(fake->launched.empty());
}

TEST_F(UriUtilsTest, AppOrWeb)
{
    const QUrl app(QStringLiteral("tg://resolve?domain=wendrake"));
    const QUrl web(QStringLiteral("https://t.me/wendrake"));

    // The app opens: the web address is not touched.
    fake->answers[QStringLiteral("tg")] = {true, true, false};
    EXPECT_TRUE(test::run(UriUtils::tryLaunchAppOrWeb(app, web)));
    ASSERT_EQ(fake->launched.size(), 1u);
    EXPECT_EQ(fake->launched[0], std::pair(app.toString(), UriLauncher::Mode::externalNonBrowserApplication));

    // No app, an app that does not open, a failing platform: the web address.
    for (FakeLauncher::Answer answer :
         {FakeLauncher::Answer{false, true, false}, FakeLauncher::Answer{true, false, false},
          FakeLauncher::Answer{true, true, true}}) {
        fake->answers[QStringLiteral("tg")] = answer;
        fake->launched.clear();
        lines.clear();
        EXPECT_TRUE(test::run(UriUtils::tryLaunchAppOrWeb(app, web)));
        ASSERT_FALSE(fake->launched.empty());
        EXPECT_EQ(fake->launched.back(), std::pair(web.toString(), UriLauncher::Mode::externalApplication));
        if (answer.throws) {
            EXPECT_TRUE(lines.contains(QStringLiteral("debug no app for [%1], opening [%2] | platform channel gone")
                                           .arg(app.toString(), web.toString())));
        }
    }

    // An app URI of a scheme we do not hand on goes straight to the web address.
    fake->launched.clear();
    fake->asked.clear();
    EXPECT_TRUE(test::run(UriUtils::tryLaunchAppOrWeb(QUrl(QStringLiteral("file:///bin/sh")), web)));
    EXPECT_EQ(fake->asked, QStringList{web.toString()});
}

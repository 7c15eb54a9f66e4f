/*
 * Exercises the intro page's links, keyboard stops and region tile. Two plain tests check
 * IntroPageModel's static helpers: which stop or tap name opens which project page, which keys
 * count as activation, and that only the focused link is green. Fixture tests load IntroPage.qml
 * into a window and wait for automatic selection to finish. They then drive the page by focus,
 * keys and clicks, and check which pages the recording launcher received and which choices were
 * stored.
 */
#include "core/app_info/project_links.h"
#include "intro_fixture.h"

namespace wendrake {
namespace {

using test::run;
using test::waitUntil;
using namespace std::chrono_literals;

class IntroPageTest : public test::IntroFixture {
protected:
    void SetUp() override
    {
        IntroFixture::SetUp();
        // A fixed source with zero offset and locale "en" keeps automatic selection independent of
        // the host's time zone.
        source = test::fixedSource(0, QString(), QStringLiteral("en"));
    }
};

TEST(IntroPageLinks, EveryStopAndTapHasItsPage)
{
    const std::pair<const char *, QUrl> cases[] = {
        {"terms-and-conditions", ProjectLinks::terms()}, {"tap", ProjectLinks::terms()},
        {"privacy-policy", ProjectLinks::privacy()},     {"github", ProjectLinks::sourceCode()},
        {"tap_source", ProjectLinks::sourceCode()},      {"license", ProjectLinks::license()},
        {"tap_license", ProjectLinks::license()},        {"elsewhere", QUrl()},
    };
    // An unknown stop name maps to an empty QUrl.
    for (const auto &[stop, page] : cases)
        EXPECT_EQ(IntroPageModel::pageOf(QString::fromLatin1(stop)), page) << stop;
    for (const int key : {Qt::Key_Select, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
        EXPECT_TRUE(IntroPageModel::isActivationKey(key)) << key;
    for (const int key : {Qt::Key_Tab, Qt::Key_A, Qt::Key_Escape})
        EXPECT_FALSE(IntroPageModel::isActivationKey(key)) << key;
}

TEST(IntroPageLinks, OnlyTheFocusedLinkIsGreen)
{
    const QString green = IntroPageModel::linkColor(true).name();
    const QString blue = IntroPageModel::linkColor(false).name();
    // With no focused stop, both links in the info text use the blue colour.
    const QString none = IntroPageModel::linkedText(QStringLiteral("intro.info"), {});
    EXPECT_EQ(none.count(blue), 2);
    EXPECT_FALSE(none.contains(green));
    // Focusing tap_license turns exactly that link green and leaves the other one blue.
    const QString licence = IntroPageModel::linkedText(QStringLiteral("intro.info"), {QStringLiteral("tap_license")});
    EXPECT_EQ(licence.count(blue), 1);
    EXPECT_TRUE(licence.contains(QStringLiteral("<a href=\"tap_license\"><font color=\"%1\">License</font></a>").arg(green)))
        << licence.toStdString();
    EXPECT_TRUE(licence.startsWith(QStringLiteral("Made with")));
}

TEST_F(IntroPageTest, TheKeyboardOpensThePageOfTheFocusedStop)
{
    openWindow("qrc:/qt/qml/Wendrake/features/intro/widget/IntroPage.qml");
    // Selection is awaited first so its state changes cannot race the key presses.
    ASSERT_TRUE(selectionDone());
    QQuickItem *terms = find(QStringLiteral("stop_terms-and-conditions"));
    ASSERT_TRUE(terms);
    terms->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window.get(), Qt::Key_Return);
    // Each launch goes through the recording launcher, so the count is the number of pages opened.
    ASSERT_TRUE(waitUntil([&] { return launcher->launched.size() == 1; }));
    EXPECT_EQ(launcher->launched.last(), ProjectLinks::terms().toString());

    // Tab from the terms line reaches the privacy button's stop, then the info line, then the
    // empty stop of the licence, whose link turns green.
    QTest::keyClick(window.get(), Qt::Key_Tab);
    QTest::keyClick(window.get(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return launcher->launched.size() == 2; }));
    EXPECT_EQ(launcher->launched.last(), ProjectLinks::privacy().toString());
    QTest::keyClick(window.get(), Qt::Key_Tab);
    QTest::keyClick(window.get(), Qt::Key_Tab);
    QQuickItem *info = find(QStringLiteral("introInfo"));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->property("text").toString().contains(
        QStringLiteral("<font color=\"%1\">License").arg(IntroPageModel::linkColor(true).name())));
    // Keypad Enter also activates the focused stop.
    QTest::keyClick(window.get(), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(waitUntil([&] { return launcher->launched.size() == 3; }));
    EXPECT_EQ(launcher->launched.last(), ProjectLinks::license().toString());
    // Other keys do nothing.
    QTest::keyClick(window.get(), Qt::Key_A);
    // Settling gives a wrongly handled key time to launch something before the count is checked.
    settle();
    EXPECT_EQ(launcher->launched.size(), 3);
}

TEST_F(IntroPageTest, TheRegionTilePicksThroughItsPickerAndStartCompletes)
{
    // Stored beforehand so the test can see that picking a region removes the direct-DNS override.
    ASSERT_TRUE(run(store->set(QStringLiteral("direct-dns-address"), QStringLiteral("udp://9.9.9.9"))));
    openWindow("qrc:/qt/qml/Wendrake/features/intro/widget/IntroPage.qml");
    ASSERT_TRUE(selectionDone());
    click(find(QStringLiteral("introRegionTile")));
    ASSERT_TRUE(waitUntil([&] { return topRoute() != nullptr; }));
    QQuickItem *china = nullptr;
    // Polls until the picker's choices are visible; clicking choice_1 must yield Region::cn.
    ASSERT_TRUE(waitUntil([&] { return (china = find(QStringLiteral("choice_1"))) != nullptr; }));
    click(china);
    ASSERT_TRUE(waitUntil([&] { return region() == Region::cn; }));
    EXPECT_TRUE(waitUntil([&] { return !store->contains(QStringLiteral("direct-dns-address")); }));
    // A region chosen through the picker counts as the user's own.
    EXPECT_TRUE(selection()->ownRegion);

    // The picker's closing transition over, Start takes the press.
    ASSERT_TRUE(waitUntil([&] { return topRoute() == nullptr; }));
    // An extra pause after the route is gone lets the closing transition finish.
    QTest::qWait(300);
    click(find(QStringLiteral("introStart")));
    ASSERT_TRUE(waitUntil([&] { return c().read(Preferences::introCompleted)->state(); }));
    EXPECT_TRUE(find(QStringLiteral("introStarting")));
}

} // namespace
} // namespace wendrake

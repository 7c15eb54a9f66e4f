// The proxy row's tables: the delay mark by state and style, the delay colours, the speed chip,
// the scanner endpoint of a type text, the flag slot's form, the drawn flags and the loading
// logo's bands.
#include "features/proxy/widget/flag_marks.h"
#include "features/proxy/widget/proxy_tile_logic.h"
#include "support/test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using Kind = DelayMark::Kind;
using S = ProxyRowState;

// Checks the pure functions that decide what a proxy row shows against fixed tables of inputs and
// expected outputs, then makes one rendered check of the flag item in a live QML window. markOf
// builds the delay-mark input with its two flags fixed to true and false, so most delay cases vary
// only the state, the style and the two delays. The table loops stream the case index or the delay
// into each expectation, so a failure names its row. The rendered test changes one property at a
// time and samples pixels of a fresh grab after each change.
DelayMark markOf(S state, ProxyPingStyle style, int delay, int sortDelay = 0)
{
    // Fields go in order: state, style, the two flags, delay, sortDelay; sortDelay defaults to 0
    // because only the resting cases set it.
    return delayMarkOf({state, style, true, false, delay, sortDelay});
}

// One loop checks three results per delay: the signal mark, delayColor with its second argument
// false, and the number mark, which should carry the delay unchanged.
TEST(DelayMark, SignalLightsBandsByDelayAndNumberShowsIt)
{
    struct Case {
        int delay;
        int lit;
        QColor light;
    };
    // Each band edge is pinned from both sides. 299 lights 3 and 300 lights 2. From 799 to 800
    // both the count and the colour change. From 1499 to 1500 only the colour changes, and the
    // count stays 1.
    const std::vector<Case> cases{{299, 3, QColor(0xFF4CAF50)}, {300, 2, QColor(0xFF4CAF50)},
                                  {799, 2, QColor(0xFF4CAF50)}, {800, 1, QColor(0xFFFF6E40)},
                                  {1499, 1, QColor(0xFFFF6E40)}, {1500, 1, QColor(0xFFF44336)}};
    for (const Case &c : cases) {
        const DelayMark signal = markOf(S::ready, ProxyPingStyle::signal, c.delay);
        EXPECT_EQ(signal.kind, Kind::signal) << c.delay;
        EXPECT_EQ(signal.lit, c.lit) << c.delay;
        // popMs is expected to be 450 at every delay in the table, so it does not follow the band.
        EXPECT_EQ(signal.popMs, 450);
        EXPECT_EQ(delayColor(c.delay, false), c.light) << c.delay;
        const DelayMark number = markOf(S::ready, ProxyPingStyle::number, c.delay);
        EXPECT_EQ(number.kind, Kind::number);
        EXPECT_EQ(number.delay, c.delay);
    }
    // With the second argument true, delayColor gives a separate set of three colours; 100, 900
    // and 2000 sit inside the three bands rather than on their edges.
    EXPECT_EQ(delayColor(100, true), QColor(0xFF8BC34A));
    EXPECT_EQ(delayColor(900, true), QColor(0xFFFF9800));
    EXPECT_EQ(delayColor(2000, true), QColor(0xFFFF5252));
}

TEST(DelayMark, EachStateHasItsMark)
{
    struct Case {
        S state;
        ProxyPingStyle style;
        int delay;
        int sortDelay;
        Kind kind;
        RowColour colour;
        // shown is the delay the mark should carry, which need not be the input delay: a resting
        // row with sortDelay 240 shows 240 although delay is 65000.
        int shown;
        double opacity;
        // badge is expected only in the two signal-style cases, for pingFailed and reconnecting.
        bool badge;
        // restingClose is expected only for a resting row whose delay is 65000 and whose sortDelay
        // is 0; a nonzero sortDelay wins over it.
        bool restingClose;
    };
    const auto number = ProxyPingStyle::number;
    const auto signal = ProxyPingStyle::signal;
    // For reconnecting with the number style, 120 shows at opacity 0.4, while 65000, 65535 and 0
    // all give no mark, so both high values and zero count as no result. With the signal style the
    // same 120 becomes a badged loading mark. pingFailed also splits by style: close for number,
    // signal for signal.
    const std::vector<Case> cases{
        {S::pingFailed, number, 65000, 0, Kind::close, RowColour::error, 0, 1, false, false},
        {S::pingFailed, signal, 65000, 0, Kind::signal, RowColour::error, 0, 1, true, false},
        {S::untested, number, 0, 0, Kind::loading, RowColour::muted, 0, 1, false, false},
        {S::connecting, signal, 0, 0, Kind::loading, RowColour::accent, 0, 1, false, false},
        {S::registering, number, 0, 0, Kind::loading, RowColour::accent, 0, 1, false, false},
        {S::searching, number, 0, 0, Kind::searching, RowColour::accent, 0, 1, false, false},
        // Reconnecting shows the last delay only when it was a real result.
        {S::reconnecting, number, 120, 0, Kind::number, RowColour::delay, 120, 0.4, false, false},
        {S::reconnecting, number, 65000, 0, Kind::none, RowColour::muted, 0, 1, false, false},
        {S::reconnecting, number, 65535, 0, Kind::none, RowColour::muted, 0, 1, false, false},
        {S::reconnecting, number, 0, 0, Kind::none, RowColour::muted, 0, 1, false, false},
        {S::reconnecting, signal, 120, 0, Kind::loading, RowColour::waiting, 0, 1, true, false},
        {S::failed, number, 0, 0, Kind::failedText, RowColour::error, 0, 1, false, false},
        // Resting: the last delay, else a cross for a failed one, else only the moon.
        {S::resting, number, 0, 0, Kind::resting, RowColour::delay, 0, 1, false, false},
        {S::resting, number, 65000, 0, Kind::resting, RowColour::delay, 0, 1, false, true},
        {S::resting, number, 65000, 240, Kind::resting, RowColour::delay, 240, 1, false, false},
        {S::resting, signal, 0, 90, Kind::resting, RowColour::delay, 90, 1, false, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        const DelayMark m = markOf(c.state, c.style, c.delay, c.sortDelay);
        EXPECT_EQ(m.kind, c.kind) << "case " << i;
        // A none mark draws nothing, so its colour is left unchecked even though those rows list
        // muted.
        if (c.kind != Kind::none) {
            EXPECT_EQ(m.colour, c.colour) << "case " << i;
        }
        EXPECT_EQ(m.delay, c.shown) << "case " << i;
        EXPECT_DOUBLE_EQ(m.opacity, c.opacity) << "case " << i;
        EXPECT_EQ(m.badge, c.badge) << "case " << i;
        EXPECT_EQ(m.restingClose, c.restingClose) << "case " << i;
    }
    // With the first flag false, even a ready row with a delay gets no mark; with both flags true,
    // the ready row shows the accent loading mark instead of its number.
    EXPECT_EQ(delayMarkOf({S::ready, ProxyPingStyle::number, false, false, 100, 0}).kind, Kind::none);
    const DelayMark testing = delayMarkOf({S::ready, ProxyPingStyle::number, true, true, 100, 0});
    EXPECT_EQ(testing.kind, Kind::loading);
    EXPECT_EQ(testing.colour, RowColour::accent);
}

// For pingFailed, one speed of 0 or the first flag is enough to show the figures, while -1 on both
// is not. For ready, 0 on both is not enough, and only the last flag turns them on.
TEST(SpeedFigures, ChipTapsAndShowsWhatWasMeasured)
{
    EXPECT_FALSE(showSpeeds(S::pingFailed, -1, -1, false, false));
    EXPECT_TRUE(showSpeeds(S::pingFailed, -1, 0, false, false));
    EXPECT_TRUE(showSpeeds(S::pingFailed, -1, -1, true, false));
    EXPECT_FALSE(showSpeeds(S::ready, 0, 0, false, false));
    EXPECT_TRUE(showSpeeds(S::ready, 0, 0, false, true));

    const SpeedChip both = speedChipOf(500'000, false, false, 2'000'000, false, true);
    EXPECT_TRUE(both.both);
    EXPECT_EQ(both.tap, SpeedChip::Tap::downloadThenUpload);
    EXPECT_EQ(both.tooltipKey, "pages.proxies.upload.hintBoth");
    EXPECT_FALSE(both.allOld);
    // With the second argument set there is no tap, even though the other speed is positive. With
    // the fifth set and a positive first speed, a tap starts upload and there is no long press.
    const SpeedChip uploading = speedChipOf(0, true, false, 2'000'000, false, false);
    EXPECT_EQ(uploading.tap, SpeedChip::Tap::nothing);
    const SpeedChip downloading = speedChipOf(100, false, false, 0, true, false);
    EXPECT_EQ(downloading.tap, SpeedChip::Tap::upload);
    EXPECT_FALSE(downloading.longPress);
    // -1 on both sides with the third and last arguments set gives bothFailed and allOld, while
    // both stays false.
    const SpeedChip failed = speedChipOf(-1, false, true, -1, false, true);
    EXPECT_TRUE(failed.bothFailed);
    EXPECT_FALSE(failed.both);
    EXPECT_TRUE(failed.allOld);
    EXPECT_TRUE(speedChipOf(0, false, false, 0, false, false).none);

    // The expected texts match bytes per second. 64'000 × 8 = 512'000 bits is 0.512 Mbps, and
    // 425'000 × 8 is 3.4 Mbps. 1'312'500 × 8 is 10.5 Mbps, shown rounded as 11, so fewer decimals
    // are kept as the value grows.
    EXPECT_EQ(formatMbps(64'000), "0.512");
    EXPECT_EQ(formatMbps(425'000), "3.4");
    EXPECT_EQ(formatMbps(1'312'500), "11");
    EXPECT_EQ(uploadSpeedColor(1'250'000, false), QColor(0xFF4CAF50));
    EXPECT_EQ(uploadSpeedColor(250'000, true), QColor(0xFFFF9800));
    EXPECT_EQ(uploadSpeedColor(100, false), QColor(0xFFF44336));
}

// The split needs the separator followed by a literal IPv4 address or a bracketed IPv6 address
// with a port; any text after the port stays as the third part. A host name, a missing separator
// or empty text all give nothing.
TEST(ScannerEndpoint, SplitsOnlyAnAddressWithItsPort)
{
    // The separator between the type text and the endpoint, spaces included, built once and reused
    // by every case.
    const QString mark = QStringLiteral(" \u00B7 \U0001F50D ");
    const auto v4 = splitScannerEndpoint(QStringLiteral("WireGuard") + mark + QStringLiteral("10.1.2.3:2408"));
    ASSERT_TRUE(v4);
    EXPECT_EQ(*v4, (ScannerEndpoint{QStringLiteral("WireGuard"), QStringLiteral("10.1.2.3:2408"), QString()}));
    const auto v6 = splitScannerEndpoint(QStringLiteral("WireGuard") + mark + QStringLiteral("[fd00::1]:500 x"));
    ASSERT_TRUE(v6);
    EXPECT_EQ(*v6, (ScannerEndpoint{QStringLiteral("WireGuard"), QStringLiteral("[fd00::1]:500"), QStringLiteral(" x")}));
    EXPECT_FALSE(splitScannerEndpoint(QStringLiteral("WireGuard") + mark + QStringLiteral("host.example:443")));
    EXPECT_FALSE(splitScannerEndpoint(QStringLiteral("WireGuard")));
    EXPECT_FALSE(splitScannerEndpoint(QString()));
    // A very long or mixed-direction text does no harm.
    EXPECT_FALSE(splitScannerEndpoint(QString(10'000, u'\u05D0')));
}

// A multi-part emoji counts as one and goes whole into emoji. A single space after the emoji is
// dropped, so two spaces leave one, and at most three emoji are taken.
TEST(LeadingEmoji, SplitsTheEmojiBeforeTheName)
{
    const QString us = QStringLiteral("\U0001F1FA\U0001F1F8");
    const QString fire = QStringLiteral("\U0001F525");
    const QString heart = QStringLiteral("\u2764\uFE0F");
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const struct {
        QString name, emoji, rest;
    } cases[] = {
        {us + QStringLiteral(" US 1"), us, QStringLiteral("US 1")},
        {us + fire + QStringLiteral("fast"), us + fire, QStringLiteral("fast")},
        {heart + QStringLiteral("  two spaces"), heart, QStringLiteral(" two spaces")},
        {family + QStringLiteral(" home"), family, QStringLiteral("home")},
        // Only three become the picture; the rest stays text.
        {fire + fire + fire + fire + us, fire + fire + fire, fire + us},
        {us, us, QString()},
        // No emoji first: all text, also one later in the name and a plain symbol.
        {QStringLiteral("US ") + us, QString(), QStringLiteral("US ") + us},
        {QStringLiteral("\u2764 plain"), QString(), QStringLiteral("\u2764 plain")},
        {QString(), QString(), QString()},
        // A right-to-left name keeps its emoji in its text.
        {us + QStringLiteral(" \u05D0\u05D1"), QString(), us + QStringLiteral(" \u05D0\u05D1")},
    };
    // SCOPED_TRACE adds the name to any failure inside the loop, since these cases carry no index.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(splitLeadingEmoji(c.name), (LeadingEmoji{c.emoji, c.rest}));
    }
    // An emoji-only name of 10,000 stops at three.
    const auto many = splitLeadingEmoji(fire.repeated(10'000));
    EXPECT_EQ(many.emoji, fire + fire + fire);
    EXPECT_EQ(many.rest, fire.repeated(9'997));
}

// The form depends first on the first argument, then on whether there is a country, then on hasIp;
// with an empty country and no reconnect, only the state chooses between empty and bone.
TEST(FlagSlot, FormFollowsStateAndAddress)
{
    struct Case {
        bool reconnecting;
        const char *country;
        bool hasIp;
        const char *ip;
        S state;
        FlagSlotState form;
    };
    // A reconnecting row with a country gives reconnecting, but without one it falls back to
    // cached. A ready row with a country shows the flag only when hasIp is set, and cached
    // otherwise. failed and pingFailed give empty, while untested gives bone.
    const std::vector<Case> cases{
        {true, "de", false, "1.2.3.4", S::reconnecting, FlagSlotState::reconnecting},
        {true, "", false, "1.2.3.4", S::reconnecting, FlagSlotState::cached},
        {false, "de", true, "1.2.3.4", S::ready, FlagSlotState::flag},
        {false, "de", false, "1.2.3.4", S::ready, FlagSlotState::cached},
        {false, "", false, "", S::failed, FlagSlotState::empty},
        {false, "", false, "", S::pingFailed, FlagSlotState::empty},
        {false, "", false, "", S::untested, FlagSlotState::bone},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(flagSlotStateOf(c.reconnecting, QString::fromLatin1(c.country), c.hasIp, QString::fromLatin1(c.ip),
                                  c.state),
                  c.form)
            << "case " << i;
    }
    // flagSlotStill holds for ready. It does not hold for connecting unless the second argument is
    // set, and it holds for untested when the third is set.
    EXPECT_TRUE(flagSlotStill(S::ready, false, false));
    EXPECT_FALSE(flagSlotStill(S::connecting, false, false));
    EXPECT_TRUE(flagSlotStill(S::connecting, true, false));
    EXPECT_TRUE(flagSlotStill(S::untested, false, true));
}

// Alpha rises from a floor of 0.25 to a peak of 0.25 + 0.65 = 0.9 along a raised cosine, with each
// band starting at its own time, and it is back at the floor by 0.99.
TEST(Logo, LoadingBandsRiseAndFallInTurn)
{
    for (int band = 0; band < 3; ++band)
        EXPECT_DOUBLE_EQ(logoLoadingAlpha(0, band), 0.25);
    EXPECT_DOUBLE_EQ(logoLoadingAlpha(0.4, 0), 0.9);
    // Band 2 starts its rise at 0.32 and spans 0.22. At 0.4 it is (0.4 − 0.32) / 0.22 ≈ 0.364 of
    // the way, and cos(π × 0.364) ≈ 0.415, so alpha ≈ 0.25 + 0.65 × 0.293 ≈ 0.44.
    EXPECT_DOUBLE_EQ(logoLoadingAlpha(0.4, 2), 0.25 + 0.65 * (1 - std::cos(M_PI * (0.4 - 0.32) / 0.22)) / 2);
    EXPECT_DOUBLE_EQ(logoLoadingAlpha(0.99, 0), 0.25);
}

// organisationMarkOf finds a known name anywhere in the text and ignores case, since the second
// case's expected key comes from the capitalised name at its end; unknown and very long texts give
// nothing.
TEST(Flags, OrganisationsAndCountryPictures)
{
    EXPECT_EQ(organisationMarkOf(QStringLiteral("Amazon.com, Inc."))->key, "amazon");
    EXPECT_EQ(organisationMarkOf(QStringLiteral("google via CLOUDFLARE"))->key, "cloudflare");
    EXPECT_EQ(organisationMarkOf(QStringLiteral("Starlink"))->colour, QColor(Qt::black));
    EXPECT_FALSE(organisationMarkOf(QStringLiteral("Some ISP")));
    EXPECT_FALSE(organisationMarkOf(QString(10'000, u'x')));
    // "ir" is drawn by the program; codes that are not two letters never reach the file system.
    EXPECT_FALSE(flagFileOf(QStringLiteral("IR")));
    // A path with a separator, a code with a digit and a two-letter code without a picture all
    // give no file.
    EXPECT_FALSE(flagFileOf(QStringLiteral("../de")));
    EXPECT_FALSE(flagFileOf(QStringLiteral("1a")));
    EXPECT_FALSE(flagFileOf(QStringLiteral("qq")));
    // Every code, including empty, digits and right-to-left letters, gets a 32 × 32 round picture
    // with a fully clear corner pixel and a fully opaque centre, so something is drawn for each.
    for (const char *code : {"de", "ir", "qq", "", "12", "\u05D0\u05D1"}) {
        const QImage image = roundFlag(QString::fromUtf8(code), 32, 8);
        EXPECT_EQ(image.size(), QSize(32, 32)) << code;
        // Clipped round: the corner is clear, the middle drawn.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << code;
        EXPECT_EQ(qAlpha(image.pixel(16, 16)), 255) << code;
    }
    // The reason is matched exactly, so a capitalised form falls to the unknown key.
    EXPECT_EQ(insecureReasonKey(QStringLiteral("plaintext")), "pages.proxies.insecure.plaintext");
    EXPECT_EQ(insecureReasonKey(QStringLiteral("Plaintext")), "pages.proxies.insecure.unknown");
}

// The flag as a row draws it: the country's picture, the organisation's mark on its corner, and
// the globe when the code is empty (no mark then, even with an organisation).
TEST(Flags, FlagItemDrawsFlagMarkAndGlobe)
{
    test::useMaterialViews();
    QQmlEngine engine;
    // The module imported below is searched for under this resource path.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // The grey window colour lets the checks tell clear pixels from drawn ones; the URL only names
    // the component, since setData supplies the text.
    component.setData("import QtQuick\nimport Wendrake\n"
                      "Window { width: 60; height: 60; visible: true; color: '#808080'\n"
                      "  IPCountryFlag { objectName: 'flag'; size: 40; radius: 8; countryCode: 'de';"
                      "    organisation: 'Hetzner Online GmbH'; globeColor: '#0000ff' } }",
                      QUrl(QStringLiteral("file:///test/FlagWindow.qml")));
    // create returns a QObject, and qobject_cast gives null if the root is not a window; the
    // unique_ptr deletes the window when the test ends.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QObject *flag = window->findChild<QObject *>(QStringLiteral("flag"));
    ASSERT_TRUE(flag);
    // Converting to RGB32 drops the alpha, so the clear corner compares equal to the opaque grey
    // background.
    const auto grab = [&] { return window->grabWindow().convertToFormat(QImage::Format_RGB32); };

    QImage shot = grab();
    const QColor middle = shot.pixelColor(14, 20); // the red band, clear of the mark
    EXPECT_GT(middle.red(), 150);
    EXPECT_LT(middle.green(), 80);
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(0x80, 0x80, 0x80)) << "the rounded corner stays clear";
    const QColor mark = shot.pixelColor(38, 34); // beside the initial
    // A tolerance of 8 per channel keeps slight blending at the mark's edges from failing the
    // check.
    EXPECT_NEAR(mark.red(), 0xD5, 8);
    EXPECT_NEAR(mark.green(), 0x0C, 8);

    flag->setProperty("countryCode", QStringLiteral("fr"));
    shot = grab();
    EXPECT_GT(shot.pixelColor(20, 12).blue(), 200) << "France's white band";
    EXPECT_GT(shot.pixelColor(20, 12).green(), 200);

    flag->setProperty("countryCode", QString());
    shot = grab();
    // Counts pixels that are strongly blue and low in red, matching the globe colour #0000ff; more
    // than 40 of them means the globe was drawn.
    int blue = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            blue += shot.pixelColor(x, y).blue() > 200 && shot.pixelColor(x, y).red() < 60;
    EXPECT_GT(blue, 40) << "the globe";
    EXPECT_EQ(shot.pixelColor(38, 34), QColor(0x80, 0x80, 0x80)) << "no mark without a flag";
}

} // namespace
} // namespace wendrake

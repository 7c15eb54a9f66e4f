#include "features/home/widget/tovrel_button_model.h"
#include "features/home/widget/tovrel_look.h"

#include "core/localization/l10n.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using State = ConnectionState;

const ConnectionFailure kFailure = ConnectionFailure::unexpected(Error(QStringLiteral("core stopped")));

struct Row {
    const char *name;
    State state;
    TovrelLook look;
    TovrelTap tap;
    bool failureKnown;
};

std::vector<Row> rows()
{
    const auto data = [](ConnectionStatus s) { return State::data(std::move(s)); };
    const auto loadingWith = [](ConnectionStatus s) { return State::data(std::move(s)).asLoading(); };
    return {
        {"loading", State::loading(), TovrelLook::loading, TovrelTap::none, false},
        {"error", State::error(kFailure), TovrelLook::failed, TovrelTap::connect, true},
        {"disconnected", data(ConnectionStatus::disconnected()), TovrelLook::disconnected, TovrelTap::connect, false},
        {"disconnected with failure", data(ConnectionStatus::disconnected(kFailure)), TovrelLook::failed,
         TovrelTap::connect, true},
        {"connecting", data(ConnectionStatus::connecting()), TovrelLook::connecting, TovrelTap::stop, false},
        {"waiting", data(ConnectionStatus::waiting()), TovrelLook::waiting, TovrelTap::stop, false},
        {"no proxies", data(ConnectionStatus::noAvailableProxies()), TovrelLook::noProxies, TovrelTap::stop, false},
        {"connected", data(ConnectionStatus::connected()), TovrelLook::connected, TovrelTap::stop, false},
        {"hot reloading", data(ConnectionStatus::hotReloading()), TovrelLook::hotReloading, TovrelTap::stop, false},
        {"disconnecting", data(ConnectionStatus::disconnecting()), TovrelLook::disconnecting, TovrelTap::none, false},
        // A status still loading shows the earlier one but does nothing on a tap.
        {"loading after connected", loadingWith(ConnectionStatus::connected()), TovrelLook::connected, TovrelTap::none,
         false},
        {"loading after disconnected", loadingWith(ConnectionStatus::disconnected()), TovrelLook::disconnected,
         TovrelTap::none, false},
        {"loading after a failure", loadingWith(ConnectionStatus::disconnected(kFailure)), TovrelLook::failed,
         TovrelTap::none, true},
        {"loading after connecting", loadingWith(ConnectionStatus::connecting()), TovrelLook::connecting,
         TovrelTap::none, false},
    };
}

TEST(TovrelLook, LookTapAndFailureOverEveryStatus)
{
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tovrelLookOf(row.state), row.look);
        EXPECT_EQ(tovrelTapOf(row.state), row.tap);
        const std::optional<ConnectionFailure> failure = tovrelFailureOf(row.state);
        EXPECT_EQ(failure.has_value(), row.failureKnown);
        if (failure) {
            EXPECT_EQ(*failure, kFailure);
        }
    }
}

TEST(TovrelLook, DerivedPropertiesAndTable)
{
    struct Expect {
        TovrelLook look;
        bool busy, dark;
        const char *label;
        const char *hint;
        QRgb spinner; // 0: none
        bool red, rays;
        double emblem;
    };
    const Expect table[] = {
        {TovrelLook::loading, false, true, "", "", 0, false, false, 0.55},
        {TovrelLook::disconnected, false, true, "Off", "Tap to turn protection on", 0, false, false, 0.55},
        {TovrelLook::connecting, true, true, "Connecting…", "", 0xFFD9A93A, false, false, 0.8},
        {TovrelLook::waiting, true, true, "Searching for freedom…", "", 0xFFD9A93A, false, false, 0.8},
        {TovrelLook::noProxies, false, true, "Connection failed", "", 0, true, false, 0.55},
        {TovrelLook::connected, false, false, "Protected", "", 0, false, true, 1.0},
        {TovrelLook::hotReloading, true, false, "Applying changes…", "", 0xFFD9A93A, false, true, 1.0},
        {TovrelLook::disconnecting, true, true, "Disconnecting…", "", 0xFF6F727E, false, false, 0.8},
        {TovrelLook::failed, false, true, "Couldn't connect", "Tap to try again", 0, true, false, 0.55},
    };
    for (const Expect &e : table) {
        SCOPED_TRACE(tovrelLookName(e.look).toStdString());
        EXPECT_EQ(TovrelLookX::isBusy(e.look), e.busy);
        EXPECT_EQ(TovrelLookX::isDark(e.look), e.dark);
        const TovrelLookStyle style = tovrelStyleOf(e.look);
        const L10n &l10n = *L10n::instance();
        EXPECT_EQ(style.labelKey.isEmpty() ? QString() : l10n.text(style.labelKey), QString::fromUtf8(e.label));
        EXPECT_EQ(style.hintKey.isEmpty() ? QString() : l10n.text(style.hintKey), QString::fromUtf8(e.hint));
        EXPECT_EQ(style.spinner.alpha() > 0 ? style.spinner.rgba() : 0u, e.spinner);
        EXPECT_EQ(style.redRing, e.red);
        EXPECT_EQ(style.rays, e.rays);
        EXPECT_DOUBLE_EQ(style.emblemOpacity, e.emblem);
    }
}

TEST(TovrelLook, HintNamesTheDetailsOnlyForAKnownFailure)
{
    TovrelButtonModel model;
    model.setState(State::error(kFailure));
    EXPECT_EQ(model.hint(), QStringLiteral("Tap to try again · Error details"));
    EXPECT_TRUE(model.hintTappable());
    model.setState(State::data(ConnectionStatus::disconnected()));
    EXPECT_EQ(model.hint(), QStringLiteral("Tap to turn protection on"));
    EXPECT_FALSE(model.hintTappable());
    EXPECT_EQ(model.accessibleName(), QStringLiteral("Connect"));
    model.setState(State::data(ConnectionStatus::hotReloading()));
    EXPECT_EQ(model.accessibleName(), QStringLiteral("Disconnect"));
    EXPECT_TRUE(model.enabled());
    model.setState(State::data(ConnectionStatus::disconnecting()));
    EXPECT_FALSE(model.enabled());
}

TEST(TovrelLook, GlowPulsesBetweenItsBoundsAndRaysAreThirtyTwoWedges)
{
    EXPECT_DOUBLE_EQ(TovrelButtonModel::glowStrength(0), 0.55);
    EXPECT_DOUBLE_EQ(TovrelButtonModel::glowStrength(0.5), 1.0);
    EXPECT_DOUBLE_EQ(TovrelButtonModel::glowStrength(0.25), 0.775);
    EXPECT_LT(TovrelButtonModel::glowStrength(0.1), TovrelButtonModel::glowStrength(0.2));
    EXPECT_DOUBLE_EQ(TovrelButtonModel::glowStrength(0.75), TovrelButtonModel::glowStrength(0.25));
    const QString path = TovrelButtonModel::raysPath(104, 210);
    EXPECT_EQ(path.count(u'Z'), 32);
    // The first ray starts on the positive x axis at the inner radius.
    EXPECT_TRUE(path.startsWith(QStringLiteral("M314.00 210.00 L420.00 210.00"))) << path.left(40).toStdString();
}

} // namespace
} // namespace wendrake

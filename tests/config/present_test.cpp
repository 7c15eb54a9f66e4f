/*
 * Checks that every presentable option value finds its display text in the Translations catalogue,
 * and pins a set of English texts. A missing text comes back as a catalogue key, so a result
 * starting with pages. or common. counts as not found. describe is checked only for the types
 * where that call compiles.
 */
#include "core/localization/translations.h"
#include "core/model/optional_range.h"
#include "core/model/region.h"
#include "singbox/model/singbox_config_enum.h"

#include <gtest/gtest.h>

using namespace wendrake;

namespace {

// The catalogue answers a key it lacks with the key itself.
bool isCatalogueKey(const QString &text)
{
    // Only these two prefixes mark a fallen-through lookup.
    return text.startsWith(QStringLiteral("pages.")) || text.startsWith(QStringLiteral("common."));
}

template <typename E> void expectEveryValueFound(const Translations &t)
{
    // Every value of each listed type is checked, so a value added without catalogue text fails
    // here.
    for (E value : enumValues<E>()) {
        const QString text = present(value, t);
        EXPECT_FALSE(text.isEmpty() || isCatalogueKey(text)) << enumText(value).toStdString();
        // The requires expression asks whether describe(value, t) is a valid call for E, so types
        // with no describe overload skip this check at compile time.
        if constexpr (requires { describe(value, t); }) {
            const QString description = describe(value, t);
            EXPECT_FALSE(description.isEmpty() || isCatalogueKey(description)) << enumText(value).toStdString();
        }
    }
}

TEST(Present, EveryPresentedValueHasItsCatalogueText)
{
    const Translations t;
    expectEveryValueFound<ServiceMode>(t);
    expectEveryValueFound<BalancerStrategy>(t);
    expectEveryValueFound<DefaultProxy>(t);
    expectEveryValueFound<IPv6Mode>(t);
    expectEveryValueFound<DomainStrategy>(t);
    expectEveryValueFound<TunImplementation>(t);
    expectEveryValueFound<ChainMode>(t);
    expectEveryValueFound<WarpTunnel>(t);
    expectEveryValueFound<WarpEndpointSource>(t);
    expectEveryValueFound<PsiphonRegion>(t);
    expectEveryValueFound<Region>(t);
}

TEST(Present, EnglishTexts)
{
    const Translations t;
    // Region texts are the name followed by the code in parentheses, as in Iran (ir), while
    // presentName gives the name alone.
    const std::pair<QString, const char *> texts[] = {
        {present(ServiceMode::tun, t), "VPN"},
        {present(ServiceMode::systemProxy, t), "Set system proxy"},
        {present(BalancerStrategy::consistentHash, t), "Consistent hash"},
        {describe(BalancerStrategy::stickySession, t), "Each site keeps a random server until you reconnect"},
        {describe(DefaultProxy::first, t), "Until you pick a proxy, the profile's first one is used"},
        {present(IPv6Mode::preferIPv4, t), "On, IPv4 first"},
        {describe(IPv6Mode::ipv4Only, t), "Apps use IPv4 only. IPv6 is refused at once."},
        {present(DomainStrategy::auto_, t), "Auto"},
        {present(TunImplementation::gvisor, t), "gVisor"},
        {present(ChainMode::warp, t), "WARP"},
        {present(WarpTunnel::auto_, t), "Auto"},
        {present(WarpTunnel::amneziaWg, t), "AmneziaWG"},
        {present(WarpEndpointSource::profile, t), "Assigned by Cloudflare"},
        {present(PsiphonRegion::india, t), "India (in)"},
        {present(PsiphonRegion::auto_, t), "Auto"},
        {present(PsiphonRegion::unitedKingdom, t), "United Kingdom (gb)"},
        {present(Region::ir, t), "Iran (ir)"},
        {presentName(Region::ir, t), "Iran"},
        {presentName(Region::other, t), "Other"},
        {OptionalRange{}.present(t), "Not set"},
        {OptionalRange{5, 10}.present(t), "5-10"},
    };
    for (const auto &[actual, expected] : texts)
        EXPECT_EQ(actual, QString::fromUtf8(expected));
    // The non-ASCII region name is checked with QStringLiteral outside the table.
    EXPECT_EQ(present(Region::tr, t), QStringLiteral("Türkiye (tr)"));
    EXPECT_EQ(presentName(Region::tr, t), QStringLiteral("Türkiye"));
}

} // namespace

/*
 * Tests how ConfigOptionRepository merges a JSON override text into the options built from the
 * store. The result is either a SingboxConfigOption or a ConfigOptionFailure. Each test writes
 * stored options through the container, calls turn(), then compares the merged result with the
 * fixture's options(). The cases cover overrides that change nothing, a deep merge, chain fields
 * that stay off, the DNS helper, refused texts and a reader that throws.
 */
#include "option_changes.h"

#include "features/settings/data/config_option_repository.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace wendrake::test {
namespace {

class ConfigRepository : public BuilderFixture {
protected:
    // The repository is read from the container on every call, so each merge starts from the
    // options stored at that moment.
    std::expected<SingboxConfigOption, ConfigOptionFailure> merged(const QString &overrideText)
    {
        return container->read(configOptionRepositoryProvider)->fullOptionsOverrided(overrideText);
    }
};

TEST_F(ConfigRepository, OverridesThatChangeNothing)
{
    run(container->read(ConfigOptions::mixedPort)->update(2080));
    turn();
    // Each text must succeed and give back exactly the built options: blank text, a JSON null, a
    // bare word, and an empty object with or without spaces.
    for (const QString &text : {u""_qs, u"null"_qs, u"keep-top"_qs, u"{}"_qs, u"  {  }  "_qs}) {
        SCOPED_TRACE(text.toStdString());
        const auto result = merged(text);
        ASSERT_TRUE(result.has_value()) << result.error().toString().toStdString();
        EXPECT_EQ(*result, options());
    }
}

TEST_F(ConfigRepository, TheOverrideIsMergedDeeplyInItsOrder)
{
    run(container->read(ConfigOptions::tlsFragmentSize)->update(OptionalRange{20, 40}));
    run(container->read(ConfigOptions::enableTlsPadding)->update(true));
    turn();
    // Only enable-fragment is named inside tls-tricks, so the stored fragment size, sleep and
    // padding must survive. keep-top appears twice, with 3 and then 9.
    const auto result = merged(uR"({"tls-tricks": {"enable-fragment": true}, "keep-tags": ["fast"],
                                    "keep-top": 3, "keep-top": 9, "remote-dns-address": "udp://8.8.4.4"})"_qs);
    ASSERT_TRUE(result.has_value()) << result.error().toString().toStdString();
    EXPECT_TRUE(result->tlsTricks.enableFragment);
    EXPECT_EQ(result->tlsTricks.fragmentSize, (OptionalRange{20, 40})) << "the user's sizes stay";
    EXPECT_EQ(result->tlsTricks.fragmentSleep, options().tlsTricks.fragmentSleep);
    EXPECT_TRUE(result->tlsTricks.enablePadding);
    EXPECT_EQ(result->keepTags, QStringList{u"fast"_qs}) << "a list replaces, never appends";
    EXPECT_EQ(result->keepTop, 9) << "the later member wins";
    EXPECT_EQ(result->remoteDnsAddress, u"udp://8.8.4.4"_qs);
}

TEST_F(ConfigRepository, ChainsStayOffAndTheUsersOwnHopIsKept)
{
    run(container->read(ConfigOptions::extraSecurityMode)->update(ChainMode::psiphon));
    turn();
    // The override asks for the extra-security chain and a warp_auto mode. Both must be ignored,
    // leaving the chain off and the stored psiphon mode.
    const auto result = merged(uR"({"chain-status": "extra_security", "extra-security": {"mode": "warp_auto"},
                                    "remote-dns-address": "udp://8.8.4.4"})"_qs);
    ASSERT_TRUE(result.has_value()) << result.error().toString().toStdString();
    EXPECT_EQ(result->chainStatus, ChainStatus::off);
    EXPECT_EQ(result->extraSecurity, options().extraSecurity);
    EXPECT_EQ(result->extraSecurity.mode, u"psiphon"_qs);
    // Off: the profile's DNS stands.
    EXPECT_EQ(result->remoteDnsAddress, u"udp://8.8.4.4"_qs);
}

TEST_F(ConfigRepository, KeepOwnDnsBehindExtraSecurity)
{
    // The helper swaps in the own remote-dns-address only while the merged chain-status is
    // extra_security. For off and unblocker it returns the merged document untouched.
    const OptionJson own{{"remote-dns-address", "udp://own"}, {"chain-status", "off"}};
    OptionJson merged{{"remote-dns-address", "udp://profile"}, {"chain-status", "extra_security"}};
    EXPECT_EQ(ConfigOptionRepository::keepOwnDnsBehindExtraSecurity(own, merged)["remote-dns-address"], "udp://own");
    for (const char *status : {"off", "unblocker"}) {
        merged["chain-status"] = status;
        EXPECT_EQ(ConfigOptionRepository::keepOwnDnsBehindExtraSecurity(own, merged), merged) << status;
    }
}

TEST_F(ConfigRepository, RefusedOverridesAreUnexpectedFailures)
{
    // Each text must be refused: a top-level array, broken JSON, a value the option does not take,
    // a string for a number, a number where a range is expected, and null for the unblocker
    // object.
    for (const QString &text :
         {u"[{\"keep-top\": 1}]"_qs, u"{broken"_qs, uR"({"ipv6-mode": "ipv6_first"})"_qs, uR"({"keep-top": "five"})"_qs,
          uR"({"tls-tricks": {"fragment-size": 4}})"_qs, uR"({"unblocker": null})"_qs}) {
        SCOPED_TRACE(text.toStdString());
        const auto result = merged(text);
        ASSERT_FALSE(result.has_value());
        // std::get throws if the failure is any other alternative, so only the Unexpected kind
        // passes. That kind must also carry an error.
        const auto &failure = std::get<ConfigOptionFailure::Unexpected>(result.error().value());
        ASSERT_TRUE(failure.error);
        EXPECT_TRUE(result.error().toString().startsWith(u"ConfigOptionFailure.unexpected(error: "_qs));
    }
    // The failure text must name the member that was refused.
    const auto named = merged(uR"({"ipv6-mode": "ipv6_first"})"_qs);
    EXPECT_TRUE(named.error().toString().contains(u"ipv6-mode"_qs)) << named.error().toString().toStdString();
}

TEST_F(ConfigRepository, AReaderThatThrowsIsAFailureToo)
{
    // The repository is built directly around a reader that throws. The exception's message must
    // come back inside the failure instead of escaping.
    const ConfigOptionRepository broken([]() -> SingboxConfigOption { throw std::runtime_error("no store yet"); });
    const auto result = broken.fullOptionsOverrided(u"{}"_qs);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().toString().contains(u"no store yet"_qs)) << result.error().toString().toStdString();
}

} // namespace
} // namespace wendrake::test

// The catalogue's five plural rules, which test 0 first.
#include "core/localization/plural_rules.h"

#include <gtest/gtest.h>

#include <optional>

using namespace wendrake;
using F = PluralForm;

namespace {

// Which forms a text has, by position: kOneOther has only one and other, and kZeroOne only zero
// and one.
constexpr std::array<bool, kPluralFormCount> kAll = {true, true, true, true, true, true};
constexpr std::array<bool, kPluralFormCount> kOneOther = {false, true, false, false, false, true};
constexpr std::array<bool, kPluralFormCount> kZeroOne = {true, true, false, false, false, false};

struct Case {
    PluralRule rule;
    double n;
    std::array<bool, kPluralFormCount> has;
    std::optional<F> expected;
};

} // namespace

TEST(PluralRules, ChooseTheirForms)
{
    const PluralRule en = PluralRule::zeroOneOther, fr = PluralRule::french, it = PluralRule::italian,
                     ru = PluralRule::eastSlavic, fb = PluralRule::fallback;
    // French: 1.7 is one, and whole millions such as 1000000 and 3000000 are many while 1500000 is
    // other. East Slavic: 21 is one, 2 and 24 are few, 5, 10, 11 to 14 and 111 are many, and
    // fractions are other. Without a zero form, English goes to other at 0 and French to one.
    const std::vector<Case> cases = {
        {en, 0, kAll, F::zero},
        {en, 0, kOneOther, F::other},
        {en, 1, kAll, F::one},
        {en, 2, kAll, F::other},
        {en, 1.5, kAll, F::other},
        {fr, 0, kAll, F::zero},
        {fr, 0, kOneOther, F::one},
        {fr, 1, kAll, F::one},
        {fr, 1.7, kAll, F::one},
        {fr, 2, kAll, F::other},
        {fr, 1000000, kAll, F::many},
        {fr, 3000000, kAll, F::many},
        {fr, 1000000, kOneOther, F::other},
        {fr, 1500000, kAll, F::other},
        {it, 0, kAll, F::zero},
        {it, 1, kAll, F::one},
        {it, 1.5, kAll, F::other},
        {it, 1000000, kAll, F::other},
        {ru, 0, kAll, F::zero},
        {ru, 1, kAll, F::one},
        {ru, 21, kAll, F::one},
        {ru, 11, kAll, F::many},
        {ru, 2, kAll, F::few},
        {ru, 24, kAll, F::few},
        {ru, 12, kAll, F::many},
        {ru, 14, kAll, F::many},
        {ru, 5, kAll, F::many},
        {ru, 10, kAll, F::many},
        {ru, 111, kAll, F::many},
        {ru, 1.5, kAll, F::other},
        {ru, 2, kOneOther, F::other},
        {ru, 0, kOneOther, F::other},
        {fb, 0, kAll, F::zero},
        {fb, 1, kAll, F::one},
        {fb, 2, kAll, F::other},
        {fb, 0, kOneOther, F::other},
        // Neither the chosen nor the other form: the number itself.
        {fb, 2, kZeroOne, std::nullopt},
        {en, 7, kZeroOne, std::nullopt},
    };
    for (const auto &c : cases) {
        // The rule is cast so it prints as a number, so a failure tells which case broke.
        EXPECT_EQ(choosePluralForm(c.rule, c.n, c.has), c.expected) << "rule " << int(c.rule) << " n " << c.n;
    }
}

TEST(PluralRules, ServeTheLanguages)
{
    // Several languages share one rule: en, de and es all map to zeroOneOther.
    EXPECT_EQ(pluralRuleFor("en"), PluralRule::zeroOneOther);
    EXPECT_EQ(pluralRuleFor("de"), PluralRule::zeroOneOther);
    EXPECT_EQ(pluralRuleFor("es"), PluralRule::zeroOneOther);
    EXPECT_EQ(pluralRuleFor("fr"), PluralRule::french);
    EXPECT_EQ(pluralRuleFor("it"), PluralRule::italian);
    EXPECT_EQ(pluralRuleFor("ru"), PluralRule::eastSlavic);
    EXPECT_EQ(pluralRuleFor("uk"), PluralRule::eastSlavic);
    // These six languages all take the fallback rule.
    for (const char *lang : {"pt", "zh", "fa", "ar", "be", "tr"})
        EXPECT_EQ(pluralRuleFor(lang), PluralRule::fallback) << lang;
}

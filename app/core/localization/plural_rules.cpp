/*
 * Maps a language code to one of the catalogue's plural rules and, given a count, picks which
 * plural form of an entry to show. choosePluralForm applies the rule, then falls back to `other`,
 * and finally to no form when the entry lacks both. Form names are kept in the order of the
 * PluralForm enum, so an enum value indexes kFormNames directly and a name's position gives its
 * enum value.
 */
#include "core/localization/plural_rules.h"

#include <cmath>

namespace wendrake {

namespace {

constexpr std::array<const char *, kPluralFormCount> kFormNames = {"zero", "one", "two", "few", "many", "other"};

bool isWhole(double n)
{
    // Infinity and NaN count as not whole, so they never fall into an integer range; 2.5 is not
    // whole, 3.0 is.
    return std::isfinite(n) && std::floor(n) == n;
}

PluralForm eastSlavic(double n)
{
    // fmod keeps sign and fraction. For 21 the remainders are 1 and 21, giving one. For 11 they
    // are 1 and 11, so the first test fails and 11 lands in many through the 11 to 14 range. For
    // 22 they are 2 and 22, giving few.
    const double r10 = std::fmod(n, 10.0);
    const double r100 = std::fmod(n, 100.0);
    const auto in = [](double v, int lo, int hi) { return isWhole(v) && v >= lo && v <= hi; };
    if (r10 == 1 && r100 != 11)
        return PluralForm::one;
    if (in(r10, 2, 4) && !in(r100, 12, 14))
        return PluralForm::few;
    if (r10 == 0 || in(r10, 5, 9) || in(r100, 11, 14))
        return PluralForm::many;
    // Reached by fractions such as 2.5 and by negatives such as -3, whose remainders are negative.
    return PluralForm::other;
}

} // namespace

QString pluralFormName(PluralForm form)
{
    return QString::fromLatin1(kFormNames[static_cast<int>(form)]);
}

std::optional<PluralForm> pluralFormFromName(const QString &name)
{
    // Linear scan of the names; an unknown name, or one cased differently, gives none.
    for (int i = 0; i < kPluralFormCount; ++i) {
        if (name == QLatin1String(kFormNames[i]))
            return static_cast<PluralForm>(i);
    }
    return std::nullopt;
}

PluralRule pluralRuleFor(const QString &languageCode)
{
    // Any code not listed takes fallback, which choosePluralForm counts like English.
    if (languageCode == u"en" || languageCode == u"de" || languageCode == u"es")
        return PluralRule::zeroOneOther;
    if (languageCode == u"fr")
        return PluralRule::french;
    if (languageCode == u"it")
        return PluralRule::italian;
    if (languageCode == u"ru" || languageCode == u"uk")
        return PluralRule::eastSlavic;
    return PluralRule::fallback;
}

std::optional<PluralForm> choosePluralForm(PluralRule rule, double n, const std::array<bool, kPluralFormCount> &has)
{
    const auto have = [&has](PluralForm f) { return has[static_cast<int>(f)]; };
    PluralForm chosen = PluralForm::other;
    // Zero is tested before any rule, so every language picks `zero` for 0 when the text has it.
    // Only French turns a missing zero into `one`; the other rules fall to `other`.
    if (n == 0) {
        chosen = PluralForm::zero;
        if (rule == PluralRule::french && !have(PluralForm::zero))
            chosen = PluralForm::one;
    } else {
        switch (rule) {
        case PluralRule::zeroOneOther:
        case PluralRule::italian:
        case PluralRule::fallback:
            chosen = n == 1 ? PluralForm::one : PluralForm::other;
            break;
        case PluralRule::french:
            // trunc makes 1.5 count as one in French; whole multiples of a million, such as
            // 2000000, take many, and 0 never reaches this branch.
            if (std::trunc(n) == 1)
                chosen = PluralForm::one;
            else if (isWhole(n) && std::fmod(n, 1000000.0) == 0)
                chosen = PluralForm::many;
            break;
        case PluralRule::eastSlavic:
            chosen = eastSlavic(n);
            break;
        }
    }
    // The chosen form wins only if the text has it. For example, Russian 3 chooses few, and a text
    // with only one and other shows other. With neither form, none tells the caller to print the
    // number itself.
    if (have(chosen))
        return chosen;
    if (have(PluralForm::other))
        return PluralForm::other;
    return std::nullopt;
}

} // namespace wendrake

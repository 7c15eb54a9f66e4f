#pragma once

#include <QString>

#include <array>
#include <optional>

namespace wendrake {

enum class PluralForm { zero, one, two, few, many, other };
inline constexpr int kPluralFormCount = 6;

QString pluralFormName(PluralForm form);
std::optional<PluralForm> pluralFormFromName(const QString &name);

// The catalogue's own cardinal rules; they test 0 first, unlike the common plural tables.
enum class PluralRule { zeroOneOther, french, italian, eastSlavic, fallback };

PluralRule pluralRuleFor(const QString &languageCode);

// Which of the forms a text has serves `n`: the rule's choice, else `other`; none means
// the text shows the number itself.
std::optional<PluralForm> choosePluralForm(PluralRule rule, double n, const std::array<bool, kPluralFormCount> &has);

} // namespace wendrake

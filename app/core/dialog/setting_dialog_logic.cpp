/*
 * Pure helpers for the setting dialogs: text validators, the empty-text check, completion offers
 * and country codes parsed from labels. None of them keep state.
 */
#include "core/dialog/setting_dialog_logic.h"

#include "core/localization/translations.h"

#include <QRegularExpression>

namespace wendrake {

TextValidator validWhen(std::function<bool(const QString &)> test, QString message)
{
    // The test and message are moved into the lambda, so the validator owns its own copies.
    return [test = std::move(test), message = std::move(message)](const QString &text) -> std::optional<QString> {
        if (test(text))
            return std::nullopt;
        return message;
    };
}

std::optional<QString> settingTextError(const QString &text, const TextValidator &validator, const Translations &t)
{
    if (text.isEmpty())
        return t.pages.settings.routing.routeRule.rule.canNotBeEmpty();
    return validator ? validator(text) : std::nullopt;
}

QStringList inputSuggestions(const QString &typed, const QStringList &possible)
{
    // Example: typed "AT" against {"Austria (at)", "Latvia", "Chad"} matches the first two
    // case-insensitively and returns them. Typed "chad" matches one, so the result is {"chad",
    // "Austria (at)", "Latvia", "Chad"}, because "Chad" differs from "chad" in case.
    const QString wanted = typed.toLower();
    QStringList matching;
    for (const QString &text : possible) {
        if (text.toLower().contains(wanted))
            matching << text;
    }
    if (matching.size() >= 2)
        return matching;
    QStringList offers{typed};
    for (const QString &text : possible) {
        if (text != typed)
            offers << text;
    }
    return offers;
}

std::optional<QString> countryCodeOfTitle(const QString &title)
{
    // Anchored to the end and barred from nesting parentheses, so "Korea (South) (kr)" gives "kr"
    // and "Austria (at) x" gives none.
    static const QRegularExpression trailing(QStringLiteral("\\(([^()]+)\\)\\s*$"));
    const auto match = trailing.match(title);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).trimmed();
}

} // namespace wendrake

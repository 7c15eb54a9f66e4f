#pragma once

#include <QString>

#include <optional>

namespace wendrake {

// The texts of the phone's page, read from the catalogue once when the server starts.
struct PhoneImportTexts {
    QString title, intro;
    QString networkTitle, networkBody;
    QString copyTitle, copyBody;
    QString pasteTitle, pasteBody;
    QString confirmTitle, confirmBody;
    QString label, hint, send, sentTitle, sent, empty, footer;
    QString languageCode = QStringLiteral("en");
    bool rightToLeft = false;
    bool operator==(const PhoneImportTexts &) const = default;
};

// Whether a language is written right to left on the page.
bool phoneImportRightToLeft(const QString &languageCode);

// `text` with &, <, >, " and ' written as character references.
QString htmlEscape(const QString &text);

// The whole page: one HTML document with its style sheet inline, no script and nothing loaded from
// elsewhere. The form posts to `action`; `error` shows an alert, else `sent` the sent notice.
QString phoneImportPage(const PhoneImportTexts &texts, const QString &action, const std::optional<QString> &error,
                        bool sent);

} // namespace wendrake

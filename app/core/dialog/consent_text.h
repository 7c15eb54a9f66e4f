#pragma once

#include <QString>
#include <QUrl>

namespace wendrake {

// A free profile's consent text as the dialog renders it: cut to `consentLimit` UTF-16 units, and
// a link label and its web address that are separated by white space ("[label] (https://…)")
// joined again, so that they form a link.
inline constexpr qsizetype consentLimit = 64 * 1024;
QString consentMarkdown(const QString &text);

// Whether a tapped link of the consent text may be opened: web addresses only.
bool consentLinkOpens(const QUrl &link);

} // namespace wendrake

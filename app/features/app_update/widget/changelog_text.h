#pragma once

#include <QString>
#include <QUrl>

namespace wendrake {

// A release's change log (Markdown) as rich text for the dialog: raw HTML is not interpreted
// but shown as written, every image is dropped (so nothing is fetched), links keep their
// address and take the given colour.
QString changelogHtml(const QString &markdown, const QString &linkColor);

// Only web pages open from a change log.
bool isWebLink(const QUrl &url);

} // namespace wendrake

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace wendrake {

// English country names by upper-case two-letter code, in the table's own order of codes. The
// status card and the keep-top region menus name countries with it.
const QStringList &countryCodes();
// None for a code the table lacks.
std::optional<QString> countryName(const QString &code);
// The name, or the code itself when the table lacks it.
QString countryNameOrCode(const QString &code);

} // namespace wendrake

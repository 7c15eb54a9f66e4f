#pragma once

#include <QString>
#include <Qt>

#include <optional>

namespace wendrake {

// Right-to-left when more than 40 % of the words with a strongly directional letter
// begin (after neutral characters) with a right-to-left one; else left-to-right.
Qt::LayoutDirection textDirection(const QString &text);
// A text field's direction: none for an empty text, else textDirection.
std::optional<Qt::LayoutDirection> fieldTextDirection(const QString &text);

} // namespace wendrake

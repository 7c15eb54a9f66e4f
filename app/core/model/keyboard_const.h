#pragma once

#include <Qt>

#include <array>

namespace wendrake::KeyboardConst {

// Tested on key-down by the key handlers of dialogs and pages. Key_Enter is the keypad's.
inline constexpr std::array<Qt::Key, 3> select{Qt::Key_Select, Qt::Key_Return, Qt::Key_Enter};
inline constexpr std::array<Qt::Key, 4> activate{Qt::Key_Select, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space};
inline constexpr std::array<Qt::Key, 2> verticalArrows{Qt::Key_Up, Qt::Key_Down};

} // namespace wendrake::KeyboardConst

#pragma once

// What the C and C++ runtimes spell differently on each platform, behind one form.

#include <QString>

#include <ctime>
#include <optional>

namespace wendrake {

// The broken-down local time of `t` (thread-safe, unlike std::localtime).
std::tm localTimeOf(std::time_t t);

// A type's readable name from the text of typeid(T).name(); the text itself when it cannot be read.
QString demangledName(const char *name);

// Inside a catch (...): the readable type of the exception being handled, when the runtime tells it.
std::optional<QString> currentExceptionTypeName();

} // namespace wendrake

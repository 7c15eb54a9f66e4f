#pragma once

#include <QString>

#include <exception>

namespace wendrake {

// The text of a thrown error for a log line: what() of a std::exception.
QString errorText(const std::exception_ptr &error);

} // namespace wendrake

#pragma once

#include <string>
#include <vector>

namespace wendrake::win32 {

// UTF-8 of a null-terminated UTF-16 text; empty for null or text that is not valid UTF-16.
std::string WideToUtf8(const wchar_t *text);
// The arguments after the program name of a command line, split by the system's rules; none
// when the line cannot be split.
bool SplitCommandLine(const wchar_t *commandLine, std::vector<std::wstring> &arguments);

} // namespace wendrake::win32

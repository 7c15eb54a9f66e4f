/*
 * Converts UTF-16 to UTF-8 and splits a command line into its arguments, both through Windows
 * calls.
 */
#include "text.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

namespace wendrake::win32 {

std::string WideToUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    // Measuring with length -1 counts the terminating NUL, hence the minus one. Invalid UTF-16
    // makes the call return 0, which becomes -1 and leads to an empty result.
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr) - 1;
    if (length <= 0)
        return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    const int characters = static_cast<int>(wcslen(text));
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, characters, out.data(), length, nullptr, nullptr) == 0)
        return {};
    return out;
}

bool SplitCommandLine(const wchar_t *commandLine, std::vector<std::wstring> &arguments)
{
    arguments.clear();
    int count = 0;
    wchar_t **split = CommandLineToArgvW(commandLine, &count);
    if (!split)
        return false;
    for (int i = 1; i < count; ++i)
        arguments.emplace_back(split[i]);
    // The array is one allocation, freed only after every string has been copied out.
    LocalFree(split);
    return true;
}

} // namespace wendrake::win32

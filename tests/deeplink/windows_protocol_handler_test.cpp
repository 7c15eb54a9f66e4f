// The Windows registrar's text rules, which build and run on every platform.
#include "core/deep_link/windows_protocol_handler.h"

#include <cwchar>

#include <gtest/gtest.h>

using namespace wendrake;

TEST(WindowsProtocolHandler, CommandQuotesThePathAndTheLink)
{
    // _sanitize turns %s into the %1 placeholder, wraps the whole argument in quotes and escapes
    // the quotes inside it with backslashes.
    EXPECT_EQ(WindowsProtocolHandler::_sanitize(L"%s"), L"\"%1\"");
    EXPECT_EQ(WindowsProtocolHandler::_sanitize(L"--x=\"%s\""), L"\"--x=\\\"%1\\\"\"");
    // The program path is quoted as well, so a path with spaces stays one argument.
    EXPECT_EQ(WindowsProtocolHandler::_command(L"C:\\Program Files\\Wendrake\\Wendrake.exe", {L"%s"}),
              L"\"C:\\Program Files\\Wendrake\\Wendrake.exe\" \"%1\"");
    EXPECT_EQ(WindowsProtocolHandler::_regPrefix(L"clash"), L"SOFTWARE\\Classes\\clash");
    // The display name is URL: followed by the scheme with only its first letter raised, so
    // sing-box becomes Sing-box.
    EXPECT_EQ(WindowsProtocolHandler::_displayName(L"sing-box"), L"URL:Sing-box");
    EXPECT_EQ(WindowsProtocolHandler::_displayName(L"quorvel"), L"URL:Quorvel");
}

TEST(WindowsProtocolHandler, TemporaryFolders)
{
    struct Case {
        const wchar_t *path;
        std::vector<std::wstring> temp;
        bool inTemp;
    };
    // The cases give the rules. The usual AppData\Local\Temp folder is found in any letter case
    // even with an empty list. Listed folders match regardless of letter case and trailing
    // backslashes, but forward slashes do not stand for backslashes. A folder matches only at a
    // separator, so Temporary is not inside Temp. An empty entry matches nothing.
    const std::vector<Case> cases{
        {L"C:\\Users\\A\\AppData\\Local\\Temp\\x\\Wendrake.exe", {}, true},
        {L"D:\\APPDATA\\LOCAL\\TEMP\\Wendrake.exe", {}, true},
        {L"E:\\Work\\Temp\\Wendrake.exe", {L"e:\\work\\temp\\\\"}, true},
        {L"E:\\Work\\Temp\\Wendrake.exe", {L"E:/Work/Temp//"}, false},
        {L"E:\\Work\\Temporary\\Wendrake.exe", {L"E:\\Work\\Temp"}, false},
        {L"C:\\Program Files\\Wendrake\\Wendrake.exe", {L"C:\\Windows\\Temp\\", L""}, false},
        {L"C:\\Windows\\Temp\\Wendrake.exe", {L"", L"c:\\windows\\temp"}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WindowsProtocolHandler::_isInTempDir(c.path, c.temp), c.inTemp)
            << std::string(c.path, c.path + std::wcslen(c.path));
}

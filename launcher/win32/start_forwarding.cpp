/*
 * Packs a start's arguments into one NUL-ended UTF-16 buffer and sends it to the running window as
 * a tagged WM_COPYDATA. The receiving delegate checks and splits that buffer, then passes the
 * arguments as a UTF-8 list to the messenger. kMaxForwardBytes is checked on both sides.
 */
#include "start_forwarding.h"

#include "text.h"

namespace wendrake::win32 {

namespace {
constexpr UINT kForwardWaitMs = 5000;
}

std::wstring PackArguments(const std::vector<std::wstring> &arguments)
{
    std::wstring packed;
    for (const std::wstring &argument : arguments) {
        packed += argument;
        // Every argument, the last one included, is ended by a NUL. For example, {"a","b"} packs
        // to a\0b\0, which is 4 wide characters, and an empty list packs to nothing.
        packed.push_back(L'\0');
    }
    return packed;
}

std::optional<std::vector<std::wstring>> UnpackArguments(const COPYDATASTRUCT &data)
{
    if (data.dwData != kForwardTag || data.cbData % sizeof(wchar_t) != 0 || data.cbData > kMaxForwardBytes)
        return std::nullopt;
    // Zero bytes means no arguments. This is checked before the pointer, so an empty pack is
    // accepted even with a null lpData.
    if (data.cbData == 0)
        return std::vector<std::wstring>{};
    if (!data.lpData)
        return std::nullopt;
    const auto *text = static_cast<const wchar_t *>(data.lpData);
    const std::size_t count = data.cbData / sizeof(wchar_t);
    // A final NUL is required because the loop below only takes text that ends in a separator, so
    // trailing text would otherwise be lost without notice.
    if (text[count - 1] != L'\0')
        return std::nullopt;
    std::vector<std::wstring> arguments;
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (text[i] == L'\0') {
            arguments.emplace_back(text + start, i - start);
            start = i + 1;
        }
    return arguments;
}

void ForwardStartTo(HWND running, const std::vector<std::wstring> &arguments)
{
    DWORD process = 0;
    GetWindowThreadProcessId(running, &process);
    if (process)
        AllowSetForegroundWindow(process);
    const std::wstring packed = PackArguments(arguments);
    const std::size_t bytes = packed.size() * sizeof(wchar_t);
    if (bytes > kMaxForwardBytes)
        return;
    COPYDATASTRUCT data{};
    data.dwData = kForwardTag;
    data.cbData = static_cast<DWORD>(bytes);
    data.lpData = const_cast<wchar_t *>(packed.data());
    DWORD_PTR answer = 0;
    // Waits at most kForwardWaitMs and gives up on a hung window. The call is synchronous, so
    // packed outlives the send.
    SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, kForwardWaitMs,
                        &answer);
}

void RegisterDeepLinks(PluginRegistrar *registrar)
{
    if (!registrar)
        return;
    Messenger *messenger = &registrar->messenger();
    registrar->addMessageDelegate([messenger](HWND, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
        if (message != WM_COPYDATA || !lparam)
            return std::nullopt;
        const auto *data = reinterpret_cast<const COPYDATASTRUCT *>(lparam);
        if (data->dwData != kForwardTag)
            return std::nullopt;
        const std::optional<std::vector<std::wstring>> arguments = UnpackArguments(*data);
        // Messages that are not tagged give no result. A tagged message that fails to unpack gives
        // FALSE, and one that succeeds gives TRUE.
        if (!arguments)
            return FALSE;
        ValueList list;
        for (const std::wstring &argument : *arguments)
            list.emplace_back(WideToUtf8(argument.c_str()));
        const Value value(std::move(list));
        messenger->invoke(kSecondStartChannel, "forward", &value, {});
        return TRUE;
    });
}

} // namespace wendrake::win32

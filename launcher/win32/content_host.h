#pragma once

// What the engine host window uses of the UI engine, as a small interface: the view controller
// made from the engine project, its view's window, the message hook, redraw, fonts, the plug-in
// registrars and the messenger the channels run on.

#include "channel_value.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wendrake::win32 {

// What to run: paths relative to the program, the entry point (empty: the default) and the
// arguments after the program name as UTF-8.
struct EngineProject {
    std::wstring assetsPath = L"data\\assets";
    std::wstring icuDataPath = L"data\\icudtl.bin";
    std::wstring aotLibraryPath = L"data\\app.so";
    std::string entrypoint;
    std::vector<std::string> entryArguments;
};

// Handed to one plug-in library when it registers.
class PluginRegistrar {
public:
    virtual ~PluginRegistrar() = default;
    virtual Messenger &messenger() = 0;
    // The top-level window, for services that act on it.
    virtual HWND topLevelWindow() const = 0;
    // Sees the top-level window's messages before the launcher; a result ends their handling.
    using MessageDelegate = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;
    virtual void addMessageDelegate(MessageDelegate delegate) = 0;
};

// The view controller: it owns the engine and the view; destroying it shuts the engine down.
class ContentHost {
public:
    virtual ~ContentHost() = default;
    virtual bool hasEngine() const = 0;
    virtual bool hasView() const = 0;
    virtual HWND viewWindow() const = 0;
    // Whether the engine handled the top-level message, and its result.
    virtual std::optional<LRESULT> offerMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
    virtual void forceRedraw() = 0;
    virtual void reloadSystemFonts() = 0;
    // None when the engine has no registrar for that name.
    virtual PluginRegistrar *registrarFor(const char *pluginName) = 0;
    virtual Messenger &messenger() = 0;
    // Lets the engine write to a console that was opened after it started.
    virtual void resyncOutputStreams() {}
};

// Makes the view controller for a client area of this size; the top-level window it will sit in
// is given for the registrars.
using ContentHostFactory =
    std::function<std::unique_ptr<ContentHost>(HWND topLevel, int width, int height, const EngineProject &project)>;

} // namespace wendrake::win32

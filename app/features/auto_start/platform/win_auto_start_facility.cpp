// The Windows form of the start-at-login facility, over the plain Win32 functions.
#include "features/auto_start/notifier/auto_start_notifier.h"
#include "features/auto_start/platform/auto_start_facility.h"
#include "features/auto_start/platform/win_auto_start.h"

namespace wendrake {

namespace {

// Chooses the storage form on each call from the program path: a store-package path uses the
// start-up shortcut, and any other path uses the run list.
class WinAutoStart final : public AutoStartFacility {
public:
    // setup only stores the entry; nothing is read or written until isEnabled, enable or disable
    // is called.
    void setup(AutoStartEntry entry) override { m_entry = std::move(entry); }

    std::expected<bool, QString> isEnabled() const override
    {
        std::wstring error;
        const bool on = storePackage() ? win::startupShortcutExists(name(), &error)
                                       : win::runEntryEnabled(name(), command(), &error);
        // The helpers signal errors through the text and not through the result, so any non-empty
        // text turns the answer into a failure.
        if (!error.empty())
            return std::unexpected(QString::fromStdWString(error));
        return on;
    }
    std::expected<void, QString> enable() override
    {
        std::wstring error;
        const bool done = storePackage()
                              ? win::writeStartupShortcut(name(), m_entry.programPath.toStdWString(),
                                                          m_entry.arguments.join(u' ').toStdWString(), &error)
                              : win::writeRunEntry(name(), command(), &error);
        if (!done)
            return std::unexpected(QString::fromStdWString(error));
        return {};
    }
    std::expected<void, QString> disable() override
    {
        std::wstring error;
        const bool done =
            storePackage() ? win::removeStartupShortcut(name(), &error) : win::removeRunEntry(name(), &error);
        if (!done)
            return std::unexpected(QString::fromStdWString(error));
        return {};
    }

private:
    bool storePackage() const { return AutoStartNotifier::isStorePackage(m_entry.programPath); }
    std::wstring name() const { return m_entry.name.toStdWString(); }
    // The program path (quoted unless asked not to), a blank and the arguments.
    std::wstring command() const
    {
        // For programPath C:\P\app.exe, quoted, with arguments {"--autostart"}, the result is
        // "C:\P\app.exe" --autostart, which is the exact text runEntryEnabled compares against.
        QString text = m_entry.quoted ? u'"' + m_entry.programPath + u'"' : m_entry.programPath;
        if (!m_entry.arguments.isEmpty())
            text += u' ' + m_entry.arguments.join(u' ');
        return text.toStdWString();
    }

    AutoStartEntry m_entry;
};

} // namespace

std::unique_ptr<AutoStartFacility> platformAutoStartFacility()
{
    return std::make_unique<WinAutoStart>();
}

} // namespace wendrake

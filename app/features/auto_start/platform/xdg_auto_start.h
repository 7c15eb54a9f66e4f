#pragma once

#include "features/auto_start/platform/auto_start_facility.h"

namespace wendrake {

// $XDG_CONFIG_HOME (or ~/.config) + "/autostart".
QString xdgAutoStartDirectory();

// The Exec value of a desktop entry: the program (quoted as the desktop-entry rules say, when
// asked) and its arguments.
QString desktopExecLine(const QString &programPath, bool quoted, const QStringList &arguments);

// An XDG autostart entry "<name>.desktop": on while it runs exactly the configured command and is
// neither hidden nor switched off.
class XdgAutoStart final : public AutoStartFacility {
public:
    void setup(AutoStartEntry entry) override { m_entry = std::move(entry); }
    std::expected<bool, QString> isEnabled() const override;
    std::expected<void, QString> enable() override;
    std::expected<void, QString> disable() override;

    QString entryPath() const;

private:
    AutoStartEntry m_entry;
};

} // namespace wendrake

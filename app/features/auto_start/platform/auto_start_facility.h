#pragma once

#include <QString>
#include <QStringList>

#include <expected>
#include <memory>

namespace wendrake {

// The start-at-login entry as the program configures it.
struct AutoStartEntry {
    QString name;
    QString programPath;
    // Whether the program path is written in double quotation marks.
    bool quoted = true;
    QString packageName;
    QStringList arguments;
};

// The platform's start-at-login facility. Reads and writes fail with a text; an entry that exists
// but is not ours, or not in the configured form, reads as off.
class AutoStartFacility {
public:
    virtual ~AutoStartFacility() = default;
    virtual void setup(AutoStartEntry entry) = 0;
    virtual std::expected<bool, QString> isEnabled() const = 0;
    virtual std::expected<void, QString> enable() = 0;
    virtual std::expected<void, QString> disable() = 0;
};

// The facility of the platform the program runs on.
std::unique_ptr<AutoStartFacility> platformAutoStartFacility();

} // namespace wendrake

#include "core/dialog/dialog_support.h"

#include "core/dialog/setting_dialog_logic.h"

#include <QCoreApplication>

namespace wendrake {

QStringList DialogSupport::inputSuggestions(const QString &typed, const QStringList &possible) const
{
    return wendrake::inputSuggestions(typed, possible);
}

QString DialogSupport::toolkitOk() const
{
    return QCoreApplication::translate("QPlatformTheme", "OK");
}

QString DialogSupport::toolkitCancel() const
{
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

} // namespace wendrake

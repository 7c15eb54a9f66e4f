#include "core/localization/translations.h"

namespace wendrake {

// Interim: answers the key itself until the catalogue data lands.
QString Translations::text(const QString &key, const QVariantMap &) const
{
    return key;
}

} // namespace wendrake

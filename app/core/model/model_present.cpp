// Kept apart so that code that never presents does not pull in the catalogue.
#include "core/localization/translations.h"
#include "core/model/optional_range.h"
#include "core/model/region.h"

#include <QRegularExpression>

namespace wendrake {

QString OptionalRange::present(const Translations &t) const
{
    const QString text = format();
    return text.isEmpty() ? t.text(QStringLiteral("common.notSet")) : text;
}

QString present(Region region, const Translations &t)
{
    return t.text(QStringLiteral("pages.settings.routing.regions.") + enumName(region));
}

QString presentName(Region region, const Translations &t)
{
    static const QRegularExpression code(QStringLiteral("\\s*\\(\\w+\\)$"));
    return present(region, t).remove(code);
}

} // namespace wendrake

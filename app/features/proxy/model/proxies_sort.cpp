/*
 * Gives a proxies sort order its translated label.
 */
#include "features/proxy/model/proxies_sort.h"

#include "core/localization/translations.h"

namespace wendrake {

QString present(ProxiesSort sort, const Translations &t)
{
    // For example, ProxiesSort::delay looks up "pages.proxies.sortOptions.delay".
    return t.text(QStringLiteral("pages.proxies.sortOptions.") + enumName(sort));
}

} // namespace wendrake

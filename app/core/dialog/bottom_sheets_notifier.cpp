#include "core/dialog/bottom_sheets_notifier.h"

#include "core/logger/logger.h"
#include "core/router/link_guard.h"
#include "core/router/root_nav_key.h"

namespace wendrake {

const Provider<std::shared_ptr<BottomSheetsNotifier>>
    bottomSheetsNotifierProvider(QStringLiteral("bottomSheetsNotifierProvider"), Lifetime::autoDispose,
                                 [](Ref &ref) { return makeNotifier<BottomSheetsNotifier>(&ref.container()); });

BottomSheetsNotifier::BottomSheetsNotifier(ProviderContainer *container, QObject *parent)
    : Notifier(parent), m_container(container)
{
}

QCoro::Task<std::optional<QVariant>> BottomSheetsNotifier::show(QUrl content, QVariantMap properties, bool fullHeight)
{
    const QVariantMap sheet{
        {QStringLiteral("content"), content},
        {QStringLiteral("contentProperties"), properties},
        {QStringLiteral("fullHeight"), fullHeight},
    };
    DialogRoute *route =
        rootNavKey().push(QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/core/dialog/BottomSheet.qml")), sheet);
    return awaitRoute(route);
}

QCoro::Task<void> BottomSheetsNotifier::showAddProfile(QString url, bool triggeredByDeepLink)
{
    appLogger(QStringLiteral("BottomSheetsNotifier"))
        .info(QStringLiteral("add profile from [%1]%2")
                  .arg(linkOrigin(url), triggeredByDeepLink ? QStringLiteral(" (deep link)") : QString()));
    co_return;
}

} // namespace wendrake

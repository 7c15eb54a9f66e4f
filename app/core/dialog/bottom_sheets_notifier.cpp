#include "core/dialog/bottom_sheets_notifier.h"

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

} // namespace wendrake

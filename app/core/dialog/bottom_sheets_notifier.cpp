/*
 * Shows bottom sheets through the root navigator. show packs the content, its properties and the
 * height flag into a map, pushes the BottomSheet view with it and awaits the route. showAddProfile
 * asks the user to confirm a link that came from outside, naming the host found by deepLinkHost,
 * before it opens the add-profile sheet.
 */
#include "core/dialog/bottom_sheets_notifier.h"

#include "core/dialog/dialog_notifier.h"
#include "core/localization/l10n.h"
#include "core/logger/logger.h"
#include "utils/link_parser.h"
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

QString deepLinkHost(const QString &link)
{
    const std::optional<ParsedLink> parsed = LinkParser::parse(link);
    const QString address = parsed ? parsed->url : link;
    const QUrl url(address);
    if (url.isValid() && !url.host().isEmpty())
        return url.host();
    return address;
}

QCoro::Task<void> BottomSheetsNotifier::showAddProfile(std::optional<QString> url, bool triggeredByDeepLink)
{
    if (!m_container || !rootNavKey().hasCurrentContext())
        co_return;
    QPointer<BottomSheetsNotifier> self(this);
    // The question is asked only for a link from outside; a URL given from within the program
    // opens the sheet at once.
    if (url && triggeredByDeepLink) {
        appLogger(QStringLiteral("BottomSheetsNotifier"))
            .info(QStringLiteral("add profile from a deep link [%1]").arg(linkOrigin(*url)));
        const Translations &t = L10n::instance()->translations();
        const QString title = t.dialogs.confirmation.addProfileByDeepLinkWarning.title();
        const QString message = t.dialogs.confirmation.addProfileByDeepLinkWarning.message(deepLinkHost(*url));
        const auto dialogs = m_container->read(dialogNotifierProvider);
        const bool confirmed = co_await dialogs->showConfirmation(title, message);
        // The notifier or the container may be destroyed while the question is open. Both are
        // checked after it, and the sheet opens only when the answer was yes.
        if (!confirmed || !self || !m_container)
            co_return;
    }
    // url is passed as an empty string both for an empty text and for no text; hasUrl tells the
    // two apart.
    const QVariantMap properties{
        {QStringLiteral("container"), QVariant::fromValue(static_cast<QObject *>(m_container.data()))},
        {QStringLiteral("url"), url.value_or(QString())},
        {QStringLiteral("hasUrl"), url.has_value()},
    };
    const QUrl content(QStringLiteral("qrc:/qt/qml/Wendrake/features/profile/add/AddProfileModal.qml"));
    co_await show(content, properties, true);
}

} // namespace wendrake

// The rule link opened from outside: imported only after the user confirmed.
#include "features/route_rules/notifier/rules_notifier.h"

#include "core/dialog/dialog_notifier.h"
#include "core/localization/translations.h"
#include "core/logger/logger.h"
#include "core/notification/toast_messages.h"
#include "core/utils/error_text.h"

namespace wendrake {

QCoro::Task<bool> RulesNotifier::importRulesFromDeepLink(QString payload)
{
    QPointer<RulesNotifier> self(this);
    QPointer<ProviderContainer> container(&m_ref.container());
    try {
        const std::shared_ptr<const Translations> texts = co_await currentTranslations(container);
        if (!container)
            co_return false;
        const auto dialogs = container->read(dialogNotifierProvider);
        const QString title = texts->text(QStringLiteral("dialogs.confirmation.importRouteRuleByDeepLinkWarning.title"));
        const QString message =
            texts->text(QStringLiteral("dialogs.confirmation.importRouteRuleByDeepLinkWarning.message"));
        const bool confirmed = co_await dialogs->showConfirmation(title, message);
        if (!confirmed || !self)
            co_return false;
        co_return co_await self->importRules(payload);
    } catch (...) {
        appLogger(QStringLiteral("RulesNotifier"))
            .warning(QStringLiteral("error importing route rules from deep link"), errorText(std::current_exception()));
    }
    // Reached only through the catch, since every other path has already returned; the failure
    // toast covers decoding errors, write errors and a failed translation load alike.
    co_await showToastText(container, ToastKind::error, QStringLiteral("common.msg.import.failure"));
    co_return false;
}

} // namespace wendrake

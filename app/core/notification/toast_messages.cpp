/*
 * Resolves the user's translation catalogue asynchronously and falls back to one shared English
 * catalogue. Then shows the text of a catalogue key as a toast of the kind asked for.
 */
#include "core/notification/toast_messages.h"

#include "core/localization/locale_preferences.h"
#include "core/localization/translations.h"
#include "core/notification/in_app_notification_provider.h"

namespace wendrake {

QCoro::Task<std::shared_ptr<const Translations>> currentTranslations(QPointer<ProviderContainer> container)
{
    if (container) {
        const ProviderResult<TranslationsRef> loaded = co_await container->future(translationsProvider);
        // Both the result and its value must hold; a failed or empty load falls through to
        // English.
        if (loaded && *loaded)
            co_return loaded->ptr;
    }
    static const auto english = std::make_shared<const Translations>();
    co_return english;
}

QCoro::Task<void> showToastText(QPointer<ProviderContainer> container, ToastKind kind, QString key)
{
    const std::shared_ptr<const Translations> texts = co_await currentTranslations(container);
    // The container may have gone while the catalogue was awaited; in that case nothing is shown.
    if (!container)
        co_return;
    const auto toasts = container->read(inAppNotificationControllerProvider);
    const QString message = texts->text(key);
    switch (kind) {
    case ToastKind::success:
        toasts->showSuccessToast(message);
        break;
    case ToastKind::info:
        toasts->showInfoToast(message);
        break;
    case ToastKind::error:
        toasts->showErrorToast(message);
        break;
    }
}

} // namespace wendrake

/*
 * Defines the stored "don't show again" flag of the experimental-options notice, false until set
 * and created with createAutoDispose. Also gives the help address, which the build must supply or
 * compilation stops.
 */
#include "core/dialog/notice_dialogs.h"

#ifndef WENDRAKE_HELP_BOT_URL
#error "WENDRAKE_HELP_BOT_URL is set by the build"
#endif

namespace wendrake {

const Provider<std::shared_ptr<PreferencesNotifier<bool>>> disableExperimentalFeatureNoticeProvider =
    PreferencesNotifier<bool>::createAutoDispose(QStringLiteral("disable_experimental_feature_notice"), false);

QUrl noActiveProfileHelpUrl()
{
    return QUrl(QStringLiteral(WENDRAKE_HELP_BOT_URL));
}

} // namespace wendrake

#pragma once

#include "core/preferences/preferences_notifier.h"
#include "core/provider/provider.h"

#include <QUrl>

namespace wendrake {

// "Don't show again" of the notice before connecting with experimental options.
extern const Provider<std::shared_ptr<PreferencesNotifier<bool>>> disableExperimentalFeatureNoticeProvider;

// Whether any experimental option is in use. Declared here for the dialog service and defined by
// the option store, so this layer needs nothing of the settings feature.
extern const Provider<bool> experimentalFeaturesInUseProvider;

// The help chat the no-profile dialog opens; a build setting, the address every catalogue gives.
QUrl noActiveProfileHelpUrl();

} // namespace wendrake

/*
 * Exposes whether experimental features are in use by watching the options' own flag, disposed
 * once unwatched.
 */
#include "core/dialog/notice_dialogs.h"
#include "features/settings/data/config_options.h"

namespace wendrake {

const Provider<bool> experimentalFeaturesInUseProvider(
    QStringLiteral("experimentalFeaturesInUseProvider"), Lifetime::autoDispose,
    [](Ref &ref) { return ref.watch(ConfigOptions::hasExperimentalFeatures); });

} // namespace wendrake

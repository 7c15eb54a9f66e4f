#include "features/proxy/notifier/deep_search_prompt.h"

namespace wendrake {

const Provider<std::shared_ptr<DeepSearchPrompt>> deepSearchPromptProvider(
    QStringLiteral("deepSearchPromptProvider"), Lifetime::keepAlive,
    [](Ref &) { return std::make_shared<DeepSearchPrompt>(); });

} // namespace wendrake

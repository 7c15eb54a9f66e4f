#pragma once

#include "core/provider/provider.h"
#include "features/profile/model/profile_entity.h"
#include "features/settings/chain/chain_type.h"

#include <optional>

namespace wendrake {

// The profile a chain hop runs: the one its id option names, or the active profile when no id
// is stored or the named profile is gone (its id is then written into the option). Rebuilt when
// the active profile or the option changes; a failing lookup is the error state.
class ChainProfileNotifier {
public:
    static QCoro::Task<ProviderResult<std::optional<ProfileEntity>>> build(Ref ref, ChainType type);
};

// One provider per hop, alive for the process once read.
extern const AsyncFamilyProvider<std::optional<ProfileEntity>, ChainType> chainProfileNotifierProvider;

} // namespace wendrake

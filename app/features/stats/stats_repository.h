/*
 * Declares the repository that maps the core's counters stream to results, and its kept-alive
 * provider, which builds it on the watched core service.
 */
#pragma once

#include "core/provider/provider.h"
#include "core/utils/stream.h"
#include "features/stats/stats_failure.h"
#include "quorvelcore/facade/quorvel_core_service.h"

#include <expected>
#include <memory>

namespace wendrake {

using StatsResult = std::expected<qcore::SystemInfo, StatsFailure>;

// The core's counters as results; stream errors become failures.
class StatsRepository {
public:
    explicit StatsRepository(std::shared_ptr<QuorvelCoreService> coreService) : m_coreService(std::move(coreService)) {}
    Stream<StatsResult> watchStats();

private:
    std::shared_ptr<QuorvelCoreService> m_coreService;
};

extern const Provider<std::shared_ptr<StatsRepository>> statsRepositoryProvider;

} // namespace wendrake

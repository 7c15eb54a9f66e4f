/*
 * Gives each chain type its label text and tells whether a chain status activates that hop.
 */
#include "features/settings/chain/chain_type.h"

namespace wendrake {

QString toString(ChainType type)
{
    return type == ChainType::extraSecurity ? QStringLiteral("ChainType.extraSecurity")
                                            : QStringLiteral("ChainType.unblocker");
}

// Each type matches exactly one status; any other status gives false.
bool isEnable(ChainType type, ChainStatus status)
{
    return (type == ChainType::extraSecurity && status == ChainStatus::extraSecurity) ||
           (type == ChainType::unblocker && status == ChainStatus::unblocker);
}

} // namespace wendrake

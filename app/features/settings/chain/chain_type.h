#pragma once

#include "singbox/model/singbox_config_enum.h"

#include <QString>

namespace wendrake {

// Which hop of the chain something is about.
enum class ChainType { extraSecurity, unblocker };

// "ChainType.extraSecurity", "ChainType.unblocker"
QString toString(ChainType type);
// Whether `status` makes this hop the active one.
bool isEnable(ChainType type, ChainStatus status);
inline bool isDisable(ChainType type, ChainStatus status) { return !isEnable(type, status); }

} // namespace wendrake

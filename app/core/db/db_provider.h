#pragma once

#include "core/db/db.h"
#include "core/provider/provider.h"

#include <memory>

namespace wendrake {

// The one database of the process, over Db::file(). Creating it touches no file; the first
// statement opens it. Invalidating it does not close the old Db: whoever invalidates closes first.
extern const Provider<std::shared_ptr<Db>> dbProvider;

} // namespace wendrake

/*
 * Defines the process-wide, kept-alive provider that creates one Db over Db::file().
 */
#include "core/db/db_provider.h"

namespace wendrake {

const Provider<std::shared_ptr<Db>> dbProvider(QStringLiteral("dbProvider"), Lifetime::keepAlive,
                                               [](Ref &) { return std::make_shared<Db>(Db::file()); });

} // namespace wendrake

#pragma once

#include "core/db/db_error.h"

namespace wendrake {

class SqliteConnection;

// The schema check of the opening and the step-by-step upgrade of older files.
namespace dbmigration {

// Creates a new file's tables or upgrades an older file, then records the current version. Runs
// through the connection before any other statement.
DbResult<void> prepareSchema(SqliteConnection &db);

// Every table of the current version, in order, with CREATE TABLE IF NOT EXISTS.
DbResult<void> createAll(SqliteConnection &db);

// Refuses a newer file; otherwise runs the steps from `from` up to `to`, recording each.
DbResult<void> upgrade(SqliteConnection &db, int from, int to);

} // namespace dbmigration

} // namespace wendrake

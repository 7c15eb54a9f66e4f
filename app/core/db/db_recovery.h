#pragma once

#include "core/db/db.h"
#include "core/db/db_salvage.h"
#include "core/provider/provider.h"

#include <QDir>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace wendrake {

// Why the database could not be opened: written by a newer build, or anything else.
enum class DbFailureKind { broken, newerThanApp };

// newerThanApp when the error or any of its causes is a DbNewerThanAppException.
DbFailureKind dbFailureKind(const DbError &error);

// Shows the prompt for `error` and completes once the user has confirmed the wipe; never otherwise.
using AskWipeDb = std::function<QCoro::Task<void>(const DbError &error)>;

struct DbRecoverySettings {
    // The profiles' configuration files ("configs" under the working directory).
    QDir profilesDirectory;
    // How long closing the old database may take.
    std::chrono::milliseconds closeLimit{3000};
};

// The start-up step "database": probes the database of dbProvider with "SELECT 1" and a quick check
// of its pages. When that fails,
// asks the user, closes the old database (waiting `closeLimit` at most), salvages the file, backs it
// up and removes it, creates a new database and writes the salvage into it. Fails when the files
// cannot be backed up or removed (nothing is removed then) or when the new database cannot be
// opened; a failed or slow close, a failed salvage or restore is logged and the step goes on.
QCoro::Task<DbResult<void>> openDatabase(ProviderContainer &container, DbRecoverySettings settings, AskWipeDb askWipe);

} // namespace wendrake

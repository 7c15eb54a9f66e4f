#pragma once

#include "core/provider/provider.h"

#include <QDir>

namespace wendrake {

// Where the application keeps its files.
struct Directories {
    QDir baseDir;    // the application-support directory
    QDir tempDir;    // the system's temporary directory
    QDir workingDir; // the application-support directory again

    bool operator==(const Directories &other) const
    {
        return baseDir.absolutePath() == other.baseDir.absolutePath() &&
               tempDir.absolutePath() == other.tempDir.absolutePath() &&
               workingDir.absolutePath() == other.workingDir.absolutePath();
    }
};

class AppDirectories {
public:
    // Asks the platform for the directories and creates the application-support one with its parents.
    static QCoro::Task<ProviderResult<Directories>> build(Ref ref);
    // Asked of the platform again, not read from the provider; the database lies there.
    static QDir getDatabaseDirectory();
};

// Kept alive; the start-up step "directories" awaits it.
extern const AsyncProvider<Directories> appDirectoriesProvider;

} // namespace wendrake

#pragma once

// The in-process core: the shared library beside the program, its four C
// functions, and the per-process secret handed to it and to the engine.

#include <QCoro/QCoroTask>
#include <QLibrary>
#include <QString>

#include <memory>

namespace wendrake {

// The folder that holds the core's library and programs: the running
// program's own folder unless set (tests point it at the build's bin/).
QString coreProgramDirectory();
void setCoreProgramDirectory(const QString &directory);

// Always absolute, so the platform's library search is never consulted.
QString quorvelCoreLibraryPath();

class QuorvelCoreNativeLibrary {
public:
    // Throws std::runtime_error when the path is not absolute or the library
    // cannot be loaded.
    static std::unique_ptr<QuorvelCoreNativeLibrary> open(const QString &path);

    // Each throws std::runtime_error when the library lacks the function.
    QString setup(const QString &baseDir, const QString &workingDir, const QString &tempDir, int mode,
                  const QString &listen, const QString &secret, bool debug);
    QString getServerPublicKey();
    QString addGrpcClientPublicKey(const QString &certificatePem);

private:
    explicit QuorvelCoreNativeLibrary(const QString &path);
    QFunctionPointer resolve(const char *name, QFunctionPointer &slot);
    QString takeString(char *text);

    QLibrary m_library;
    QFunctionPointer m_setup = nullptr;
    QFunctionPointer m_freeString = nullptr;
    QFunctionPointer m_getServerPublicKey = nullptr;
    QFunctionPointer m_addGrpcClientPublicKey = nullptr;
};

// The event loop's binding, opened from quorvelCoreLibraryPath() at first use.
QuorvelCoreNativeLibrary &quorvelCoreLibrary();

// 100 letters and digits from the secure random source.
QString generateRandomPassword();
// Made once per process; only ever held in memory.
const QString &secret();

// Runs setup on a worker thread with a binding of its own; the library's text,
// empty on success. Errors of the worker are rethrown here.
QCoro::Task<QString> setupNative(QString libraryPath, QString baseDir, QString workingDir, QString tempDir, int mode,
                                 QString listen, QString secret, bool debug);

} // namespace wendrake

/*
 * Loads the core's shared library from an absolute path and calls its exported C functions through
 * pointers that are resolved on first use and then cached. open() checks the path and loads the
 * file. Each call converts its arguments to UTF-8 and turns the returned text into a QString; text
 * the library allocated is handed back to the library's own freeString. quorvelCoreLibrary() keeps
 * one binding for the whole process, while setupNative() opens a separate binding on a worker
 * thread. The file also makes the per-process random secret.
 */
#include "quorvelcore/desktop/quorvel_core_native_library.h"

#include "core/logger/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <openssl/rand.h>

#include <array>
#include <stdexcept>
#include <string_view>

namespace wendrake {
namespace {

using SetupFn = char *(*)(const char *, const char *, const char *, int, const char *, const char *, long long,
                          unsigned char);
using FreeStringFn = void (*)(char *);
using NoArgTextFn = char *(*)();
using TextFn = char *(*)(const char *);

// A function-local static exists on first use whatever the static initialisation order is; an
// empty value means no override is set.
QString &programDirectoryOverride()
{
    static QString directory;
    return directory;
}

Logger &ffiLogger()
{
    return infraLogger(QStringLiteral("QuorvelCoreFFI"));
}

constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz"
                                       "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                       "0123456789";
static_assert(kAlphabet.size() == 62);

struct SetupOutcome {
    QString text;
    std::exception_ptr error;
};

} // namespace

// With no override, for example after setCoreProgramDirectory(""), the running application's own
// folder is used.
QString coreProgramDirectory()
{
    const QString &set = programDirectoryOverride();
    return set.isEmpty() ? QCoreApplication::applicationDirPath() : set;
}

void setCoreProgramDirectory(const QString &directory)
{
    // Stored as an absolute path so later lookups do not depend on the current directory; an empty
    // argument clears the override.
    programDirectoryOverride() = directory.isEmpty() ? QString() : QDir(directory).absolutePath();
}

QString quorvelCoreLibraryPath()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("quorvel-core.dll");
#else
    const QString name = QStringLiteral("libquorvel-core.so");
#endif
    return QDir(coreProgramDirectory()).absoluteFilePath(name);
}

QuorvelCoreNativeLibrary::QuorvelCoreNativeLibrary(const QString &path) : m_library(path)
{
}

std::unique_ptr<QuorvelCoreNativeLibrary> QuorvelCoreNativeLibrary::open(const QString &path)
{
    // Rejected before anything is loaded, so a relative name never reaches the platform's library
    // search.
    if (!QDir::isAbsolutePath(path))
        throw std::runtime_error("the core library path must be absolute: " + path.toStdString());
    std::unique_ptr<QuorvelCoreNativeLibrary> binding(new QuorvelCoreNativeLibrary(path));
    // QLibrary would also try name variants; the exact file must exist.
    if (!QFileInfo::exists(path))
        throw std::runtime_error("cannot open the core library " + path.toStdString() + ": no such file");
    if (!binding->m_library.load())
        throw std::runtime_error("cannot open the core library " + path.toStdString() + ": " +
                                 binding->m_library.errorString().toStdString());
    return binding;
}

// Looks the symbol up only while slot is null and stores it there, so each export is resolved at
// most once per binding. A missing export throws on every request.
QFunctionPointer QuorvelCoreNativeLibrary::resolve(const char *name, QFunctionPointer &slot)
{
    if (!slot)
        slot = m_library.resolve(name);
    if (!slot)
        throw std::runtime_error(std::string("the core library does not export ") + name);
    return slot;
}

QString QuorvelCoreNativeLibrary::takeString(char *text)
{
    // The text is copied before it is freed. It is freed through the library's freeString because
    // the library allocated it; a null pointer yields an empty string and frees nothing.
    const QString value = text ? QString::fromUtf8(text) : QString();
    if (text)
        reinterpret_cast<FreeStringFn>(resolve("freeString", m_freeString))(text);
    return value;
}

QString QuorvelCoreNativeLibrary::setup(const QString &baseDir, const QString &workingDir, const QString &tempDir,
                                        int mode, const QString &listen, const QString &secret, bool debug)
{
    const auto fn = reinterpret_cast<SetupFn>(resolve("setup", m_setup));
    // The byte arrays must outlive the call, because only their data pointers are passed.
    const QByteArray base = baseDir.toUtf8(), working = workingDir.toUtf8(), temp = tempDir.toUtf8(),
                     address = listen.toUtf8(), key = secret.toUtf8();
    // the library keeps ownership of this text
    const char *result = fn(base.constData(), working.constData(), temp.constData(), mode, address.constData(),
                            key.constData(), 0, debug ? 1 : 0);
    // Not passed to takeString, so this text is never freed here.
    return result ? QString::fromUtf8(result) : QString();
}

QString QuorvelCoreNativeLibrary::getServerPublicKey()
{
    return takeString(reinterpret_cast<NoArgTextFn>(resolve("GetServerPublicKey", m_getServerPublicKey))());
}

QString QuorvelCoreNativeLibrary::addGrpcClientPublicKey(const QString &certificatePem)
{
    const auto fn = reinterpret_cast<TextFn>(resolve("AddGrpcClientPublicKey", m_addGrpcClientPublicKey));
    const QByteArray pem = certificatePem.toUtf8();
    return takeString(fn(pem.constData()));
}

QuorvelCoreNativeLibrary &quorvelCoreLibrary()
{
    // Initialised once. If open() throws, C++ leaves the static uninitialised and the next call
    // tries again.
    static const std::unique_ptr<QuorvelCoreNativeLibrary> box = [] {
        const QString path = quorvelCoreLibraryPath();
        ffiLogger().debug(QStringLiteral("quorvel-core native libs path: \"%1\"").arg(path));
        return QuorvelCoreNativeLibrary::open(path);
    }();
    return *box;
}

QString generateRandomPassword()
{
    // 256 % 62 is 8, so limit is 248 and bytes 248 to 255 are skipped. Each of the 62 characters
    // then comes from exactly 4 byte values. Example: byte 70 gives 70 % 62 = 8, the letter 'i'.
    constexpr unsigned limit = 256 - 256 % kAlphabet.size(); // uniform: higher bytes are drawn again
    QString password;
    password.reserve(100);
    std::array<unsigned char, 128> bytes{};
    while (password.size() < 100) {
        // Draws 128 bytes per round and keeps drawing until 100 characters are accepted. A failed
        // draw throws instead of producing a password.
        if (RAND_bytes(bytes.data(), int(bytes.size())) != 1)
            throw std::runtime_error("secure random source failed");
        for (unsigned char b : bytes)
            if (b < limit && password.size() < 100)
                password += QLatin1Char(kAlphabet[b % kAlphabet.size()]);
    }
    return password;
}

const QString &secret()
{
    // Generated on the first call only; every later call returns the same value.
    static const QString value = generateRandomPassword();
    return value;
}

// The parameters are taken by value, so their copies live in the coroutine frame across the
// suspension.
QCoro::Task<QString> setupNative(QString libraryPath, QString baseDir, QString workingDir, QString tempDir, int mode,
                                 QString listen, QString secret, bool debug)
{
    // a named future: g++ 12 destroys a temporary inside co_await twice
    auto work = QtConcurrent::run([=]() -> SetupOutcome {
        // Everything thrown on the worker thread is caught and carried back as an exception_ptr,
        // so the awaiting caller rethrows the original exception type.
        try {
            auto binding = QuorvelCoreNativeLibrary::open(libraryPath);
            return {binding->setup(baseDir, workingDir, tempDir, mode, listen, secret, debug), nullptr};
        } catch (...) {
            return {QString(), std::current_exception()};
        }
    });
    const SetupOutcome outcome = co_await work;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return outcome.text;
}

} // namespace wendrake

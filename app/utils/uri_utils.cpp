/*
 * Opens web and mail addresses in other applications through a replaceable launcher. tryLaunch
 * refuses any other scheme, asks the launcher whether the URI can be opened, then opens it.
 * tryLaunchAppOrWeb first tries an app URI in a non-browser application and otherwise falls back
 * to tryLaunch of the web URI. The launcher lives in one function-local static, first set to the
 * shared platform launcher and swapped by setLauncher. Launcher exceptions never escape: they are
 * caught, logged and turned into false.
 */
#include "utils/uri_utils.h"

#include "core/logger/logger.h"
#include "core/utils/error_text.h"

#include <QDesktopServices>
#include <QProcess>
#include <QSettings>

#include <QCoro/QCoroProcess>

#include <exception>

namespace wendrake {

namespace {

Logger &loggy()
{
    return infraLogger(QStringLiteral("UriUtils"));
}

// Only these three schemes are handed on by tryLaunch.
bool isWebOrMail(const QUrl &uri)
{
    const QString scheme = uri.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

// The chat application's own links (the about page's channel link).
bool isChatApp(const QUrl &uri)
{
    return uri.scheme().toLower() == QLatin1String("tg");
}

class PlatformUriLauncher final : public UriLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl uri) override
    {
        // A desktop always has a browser and a mail handler to offer.
        if (isWebOrMail(uri))
            co_return true;
        co_return co_await hasSchemeHandler(uri.scheme().toLower());
    }

    QCoro::Task<bool> launch(QUrl uri, Mode) override
    {
        // Scheme handlers other than http(s) are never the browser, so both modes open alike.
        co_return QDesktopServices::openUrl(uri);
    }

private:
    // Windows looks for the "URL Protocol" value under the scheme's HKEY_CLASSES_ROOT key. Linux
    // asks xdg-mime for the default handler, allowing three seconds to start and three to finish,
    // kills the process on timeout, and counts a handler only on non-empty output with exit code
    // 0. Other platforms assume a handler exists.
    static QCoro::Task<bool> hasSchemeHandler(QString scheme)
    {
#if defined(Q_OS_WIN)
        const QSettings classes(QStringLiteral("HKEY_CLASSES_ROOT\\") + scheme, QSettings::NativeFormat);
        co_return classes.contains(QStringLiteral("URL Protocol"));
#elif defined(Q_OS_LINUX)
        QProcess process;
        // The scheme is one of the allowed ones and goes in as one argument, no shell.
        process.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                   QStringLiteral("x-scheme-handler/") + scheme});
        auto awaitable = qCoro(process);
        if (!co_await awaitable.waitForStarted(std::chrono::seconds(3)))
            co_return false;
        if (!co_await awaitable.waitForFinished(std::chrono::seconds(3))) {
            process.kill();
            co_return false;
        }
        co_return process.exitCode() == 0 && !process.readAllStandardOutput().trimmed().isEmpty();
#else
        Q_UNUSED(scheme);
        co_return true;
#endif
    }
};

// Created on first use from platformLauncher and shared by every caller; setLauncher assigns
// through the returned reference.
std::shared_ptr<UriLauncher> &currentLauncher()
{
    static std::shared_ptr<UriLauncher> launcher = UriUtils::platformLauncher();
    return launcher;
}

} // namespace

std::shared_ptr<UriLauncher> UriUtils::platformLauncher()
{
    // One instance for the program's lifetime, so each call returns the same launcher.
    static const auto launcher = std::make_shared<PlatformUriLauncher>();
    return launcher;
}

void UriUtils::setLauncher(std::shared_ptr<UriLauncher> launcher)
{
    currentLauncher() = launcher ? std::move(launcher) : platformLauncher();
}

std::shared_ptr<UriLauncher> UriUtils::launcher()
{
    return currentLauncher();
}

QCoro::Task<bool> UriUtils::tryLaunch(QUrl uri)
{
    const QString text = uri.toString();
    loggy().debug(QStringLiteral("launching [%1]").arg(text));
    if (!uri.isValid() || !isWebOrMail(uri)) {
        // file:, javascript:, custom schemes: handing those on would let a link run things.
        loggy().warning(QStringLiteral("refused to launch [%1]: scheme [%2] not allowed").arg(text, uri.scheme()));
        co_return false;
    }
    // A local copy keeps the launcher alive across the awaits, even if setLauncher replaces it
    // meanwhile.
    const auto launcher = currentLauncher();
    std::exception_ptr error;
    try {
        if (!co_await launcher->canLaunch(uri)) {
            loggy().warning(QStringLiteral("can't launch [%1]").arg(text));
            co_return false;
        }
        const bool opened = co_await launcher->launch(uri, UriLauncher::Mode::externalApplication);
        if (!opened)
            loggy().warning(QStringLiteral("no app opened [%1]").arg(text));
        co_return opened;
    } catch (...) {
        // The exception is only stored here; it is logged after the try block with its text and a
        // stack trace.
        error = std::current_exception();
    }
    loggy().log(Level::WARNING, QStringLiteral("error launching [%1]").arg(text), errorText(error),
                stackTraceOf(std::source_location::current()));
    co_return false;
}

QCoro::Task<bool> UriUtils::tryLaunchAppOrWeb(QUrl appUri, QUrl webUri)
{
    const QString appText = appUri.toString();
    // The chat scheme is accepted only as the app URI; tryLaunch would refuse it.
    if (appUri.isValid() && (isChatApp(appUri) || isWebOrMail(appUri))) {
        const auto launcher = currentLauncher();
        std::exception_ptr error;
        try {
            if (co_await launcher->canLaunch(appUri)) {
                loggy().debug(QStringLiteral("launching [%1]").arg(appText));
                if (co_await launcher->launch(appUri, UriLauncher::Mode::externalNonBrowserApplication))
                    co_return true;
            }
        } catch (...) {
            error = std::current_exception();
        }
        // Only exceptions are logged; a false from canLaunch or launch falls through to the web
        // URI without a log line.
        if (error)
            loggy().log(Level::FINE, QStringLiteral("no app for [%1], opening [%2]").arg(appText, webUri.toString()),
                        errorText(error));
    } else {
        loggy().warning(
            QStringLiteral("refused to launch [%1]: scheme [%2] not allowed").arg(appText, appUri.scheme()));
    }
    // The web URI gets tryLaunch's full checks, so an invalid or chat web URI ends in false.
    co_return co_await tryLaunch(webUri);
}

} // namespace wendrake

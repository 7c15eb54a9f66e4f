#pragma once

#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>

namespace wendrake {

// How a URI reaches another application: the platform's services by default, a
// recording fake in tests. Either call may throw; UriUtils turns that into false.
class UriLauncher {
public:
    enum class Mode { externalApplication, externalNonBrowserApplication };

    virtual ~UriLauncher() = default;
    // Whether some application can open the URI.
    virtual QCoro::Task<bool> canLaunch(QUrl uri) = 0;
    // Opens it; the platform's answer.
    virtual QCoro::Task<bool> launch(QUrl uri, Mode mode) = 0;
};

// Opens URIs in other applications. Only web and mail addresses are handed on (and,
// as the app URI of tryLaunchAppOrWeb, the chat link); any other scheme is refused.
class UriUtils {
public:
    static QCoro::Task<bool> tryLaunch(QUrl uri);
    // The app URI in its own application (not a browser), else tryLaunch of the web URI.
    static QCoro::Task<bool> tryLaunchAppOrWeb(QUrl appUri, QUrl webUri);

    // Replaces the launcher; null restores the platform's.
    static void setLauncher(std::shared_ptr<UriLauncher> launcher);
    static std::shared_ptr<UriLauncher> launcher();
    static std::shared_ptr<UriLauncher> platformLauncher();
};

} // namespace wendrake

#pragma once

// The launcher's side of the program on Linux: the window app made (placed, never shown here),
// the status channel and its badge on the window icon, the end of the session and the hand-over
// of a later start's arguments.

#include "common/badge.h"
#include "core/platform/method_channels.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <chrono>
#include <functional>

class QGuiApplication;
class QSocketNotifier;
class QTimer;

namespace wendrake::launcher {

inline constexpr char kWindowTitle[] = "Wendrake";

class LauncherHost : public QObject {
    Q_OBJECT
public:
    // Serves the status channel from here on.
    explicit LauncherHost(MethodChannels &channels, QObject *parent = nullptr);
    ~LauncherHost() override;

    // The top-level window titled "Wendrake", or none.
    static QWindow *findWindow();
    // Places a hidden window at (10, 10), 1280 x 720; its destruction ends the loop.
    void attachWindow(QWindow *window);
    QWindow *window() const { return m_window; }

    void handleStatusCall(const QString &method, const QVariant &arguments, const MethodReply &reply);
    void showStatusBadge(const std::string &state);
    const BadgeTracker &badge() const { return m_badge; }
    // The window's own icon, without the dot.
    QIcon baseIcon() const { return m_baseIcon; }

    // The session ends: "endSession" once on the session channel, then the loop ends when app
    // has destroyed the window, or at the limit.
    void endSession();
    bool sessionEnding() const { return m_sessionEnding; }
    // SIGTERM, through a self-pipe, ends the session.
    bool catchTermination();
    // The session manager's commit request ends the session; the request returns only once the
    // exit ran (or the limit passed), since the session may be cut right after.
    void followSessionManager(QGuiApplication &application);

    // A later start's arguments go to app; `done` runs on its answer.
    void forwardStart(const QStringList &arguments, std::function<void()> done);

    // For tests: what ends the loop, and the session-end limit.
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }
    void setSessionEndLimit(std::chrono::milliseconds limit) { m_sessionEndLimit = limit; }

    static constexpr std::chrono::milliseconds kSessionEndLimit{5000};

signals:
    // The loop is told to end (window destroyed or limit reached); once.
    void finished();

private:
    void applyBadge();
    void finish();

    MethodChannels &m_channels;
    QPointer<QWindow> m_window;
    QIcon m_baseIcon;
    BadgeTracker m_badge;
    bool m_sessionEnding = false;
    bool m_finished = false;
    QTimer *m_sessionTimer = nullptr;
    std::chrono::milliseconds m_sessionEndLimit = kSessionEndLimit;
    std::function<void()> m_quit;
    QSocketNotifier *m_termination = nullptr;
};

// The window icon with the dot of `state` drawn on each of its sizes; the plain icon for "none".
QIcon badgedIcon(const QIcon &base, const std::string &state);

} // namespace wendrake::launcher

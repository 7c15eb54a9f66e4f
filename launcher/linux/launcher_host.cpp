/*
 * Connects the window that app creates to the launcher's channels and to the end of the session.
 * Each status call goes through the shared decideStatusCall rules and BadgeTracker before the
 * window icon is redrawn with a dot. endSession is reached from SIGTERM through a socket pair or
 * from the session manager's commit request. It sends one endSession call, then waits for the
 * window's destruction or a timer, and either one leads to finish, which ends the loop once and
 * emits finished. forwardStart passes a later start's arguments to app and calls done when app
 * replies.
 */
#include "launcher_host.h"

#include "common/status_call.h"
#include "launcher_log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace wendrake::launcher {

// Defines the category that launcher_log.h declares, so every launcher file logs under one name.
Q_LOGGING_CATEGORY(launcherLog, "wendrake.launcher")

namespace {

// The status call's arguments as the rules read them: a map is a QVariantMap or QVariantHash.
class VariantArguments {
public:
    // Holds a reference, so it must not outlive the QVariant it reads. handleStatusCall uses it
    // only for the length of one decideStatusCall call.
    explicit VariantArguments(const QVariant &value) : m_value(value) {}

    bool isMap() const
    {
        const int type = m_value.typeId();
        return type == QMetaType::QVariantMap || type == QMetaType::QVariantHash;
    }
    std::optional<std::string> stringAt(std::string_view key) const
    {
        const QVariant value = at(key);
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString().toStdString();
    }
    std::optional<bool> boolAt(std::string_view key) const
    {
        const QVariant value = at(key);
        if (value.typeId() != QMetaType::Bool)
            return std::nullopt;
        return value.toBool();
    }

private:
    // A value that is not a QVariantMap is read as a hash. A non-map then yields an invalid
    // QVariant, which the typed readers above turn into none.
    QVariant at(std::string_view key) const
    {
        const QString name = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
        if (m_value.typeId() == QMetaType::QVariantMap)
            return m_value.toMap().value(name);
        return m_value.toHash().value(name);
    }

    const QVariant &m_value;
};

// The socket pair behind SIGTERM: the handler writes to end 0 and the notifier reads end 1. -1
// marks that none has been made, and only one host at a time can own it.
int g_terminationPipe[2] = {-1, -1};

void onTermination(int)
{
    const char byte = 1;
    // Nothing else is safe in a signal handler; a full pipe already holds a wake-up.
    [[maybe_unused]] const auto written = ::write(g_terminationPipe[0], &byte, 1);
}

// Each of these sizes gets its own composed pixmap in the badged icon.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

} // namespace

// When badgeFill gives no colour, the base icon is returned unchanged and nothing is drawn.
QIcon badgedIcon(const QIcon &base, const std::string &state)
{
    const std::optional<std::uint32_t> fill = badgeFill(state);
    if (!fill)
        return base;
    const auto pixels = badgePixels(*fill);
    // A QImage built on external data does not own that data. copy() detaches it from pixels,
    // which is destroyed when this function returns.
    const QImage dot = QImage(reinterpret_cast<const uchar *>(pixels.data()), kBadgeSize, kBadgeSize,
                              QImage::Format_ARGB32)
                           .copy();
    QIcon icon;
    for (const int size : kIconSizes) {
        QImage canvas(size, size, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        // A null base leaves only the dot on a transparent square.
        if (!base.isNull())
            painter.drawPixmap(canvas.rect(), base.pixmap(QSize(size, size)));
        // Whole pixels of the dot, as drawn at 16 px, at every size.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The dot image is scaled to the full canvas, so it covers the same share of every size.
        painter.drawImage(canvas.rect(), dot);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(canvas));
    }
    return icon;
}

// The handler captures this. The destructor clears it, so the channels cannot call a destroyed
// host.
LauncherHost::LauncherHost(MethodChannels &channels, QObject *parent) : QObject(parent), m_channels(channels)
{
    m_channels.setHandler(QString::fromLatin1(kDesktopStatusChannel),
                          [this](const QString &method, const QVariant &arguments, const MethodReply &reply) {
                              handleStatusCall(method, arguments, reply);
                          });
}

LauncherHost::~LauncherHost()
{
    m_channels.setHandler(QString::fromLatin1(kDesktopStatusChannel), {});
    // Only a host whose catchTermination made the notifier owns the socket pair. SIGTERM goes back
    // to its default before the ends are closed, so the handler cannot write into a closed
    // descriptor.
    if (m_termination) {
        std::signal(SIGTERM, SIG_DFL);
        delete m_termination;
        ::close(g_terminationPipe[0]);
        ::close(g_terminationPipe[1]);
        g_terminationPipe[0] = g_terminationPipe[1] = -1;
    }
}

QWindow *LauncherHost::findWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window->title() == QLatin1String(kWindowTitle))
            return window;
    return nullptr;
}

void LauncherHost::attachWindow(QWindow *window)
{
    // Attaching the same window again would connect its signals a second time.
    if (!window || m_window == window)
        return;
    m_window = window;
    // The application icon is the fallback when the window has none, so the badge always has a
    // base to draw on.
    m_baseIcon = window->icon().isNull() ? QGuiApplication::windowIcon() : window->icon();
    // A window that is already visible keeps its own place and size.
    if (!window->isVisible()) {
        window->setFramePosition(QPoint(10, 10));
        window->resize(1280, 720);
    }
    // When app destroys its window, finish ends the loop, and that also ends a pending endSession
    // wait.
    connect(window, &QObject::destroyed, this, &LauncherHost::finish);
    // A window that was hidden at a change (silent start) gets the badge when it appears.
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible)
            applyBadge();
    });
}

void LauncherHost::handleStatusCall(const QString &method, const QVariant &arguments, const MethodReply &reply)
{
    const StatusCallDecision decision = decideStatusCall(method.toStdString(), VariantArguments(arguments));
    if (!decision.implemented) {
        qCDebug(launcherLog, "status call %s is not implemented", qPrintable(method));
        reply(MethodResult::notImplemented());
        return;
    }
    showStatusBadge(decision.state);
    reply(MethodResult::ok());
}

void LauncherHost::showStatusBadge(const std::string &state)
{
    // Before attachWindow, the state is not even given to the tracker, so an earlier status is not
    // remembered.
    if (!m_window)
        return;
    // accept decides whether the state changes the badge. When it refuses, the icon stays as it
    // is.
    if (!m_badge.accept(state))
        return;
    applyBadge();
}

void LauncherHost::applyBadge()
{
    if (m_window)
        m_window->setIcon(badgedIcon(m_baseIcon, m_badge.last()));
}

void LauncherHost::endSession()
{
    // Repeated SIGTERMs or commit requests send endSession only once.
    if (m_sessionEnding)
        return;
    m_sessionEnding = true;
    m_channels.invoke(QString::fromLatin1(kSessionChannel), QStringLiteral("endSession"));
    // If the window is already gone, the loop has already been told to end and no timer is needed.
    if (m_finished)
        return;
    m_sessionTimer = new QTimer(this);
    m_sessionTimer->setSingleShot(true);
    connect(m_sessionTimer, &QTimer::timeout, this, &LauncherHost::finish);
    // With the default 5000 ms, the loop ends at most 5 s after endSession, even if app never
    // destroys its window.
    m_sessionTimer->start(m_sessionEndLimit);
}

void LauncherHost::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    // Stopping the timer keeps a late timeout from firing, though the flag above would also stop
    // it.
    if (m_sessionTimer)
        m_sessionTimer->stop();
    // Tests replace the real exit through setQuit.
    if (m_quit)
        m_quit();
    else
        QCoreApplication::exit(0);
    // Emitted after the exit request, so the commit-request wait returns only once the loop has
    // been told to end.
    emit finished();
}

bool LauncherHost::catchTermination()
{
    if (m_termination)
        return true;
    // A pair left by another host blocks making a second one. Non-blocking ends let the drain loop
    // stop once empty, and close-on-exec keeps the ends out of child processes.
    if (g_terminationPipe[0] >= 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_terminationPipe) != 0)
        return false;
    m_termination = new QSocketNotifier(g_terminationPipe[1], QSocketNotifier::Read, this);
    connect(m_termination, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Drains every pending byte, so signals that arrive together cost one activation, and
        // endSession ignores repeats anyway.
        while (::read(g_terminationPipe[1], bytes, sizeof bytes) > 0) {
        }
        endSession();
    });
    struct sigaction action {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupts instead of letting them fail with
    // EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0;
}

void LauncherHost::followSessionManager(QGuiApplication &application)
{
    connect(&application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) {
        endSession();
        if (m_finished)
            return;
        // Blocks the commit request in a nested loop until finished is emitted. Events, including
        // the timer and the window's destruction, keep running inside it.
        QEventLoop wait;
        connect(this, &LauncherHost::finished, &wait, &QEventLoop::quit);
        wait.exec();
    });
}

void LauncherHost::forwardStart(const QStringList &arguments, std::function<void()> done)
{
    m_channels.invoke(QString::fromLatin1(kSecondStartChannel), QStringLiteral("forward"), QVariant(arguments),
                      [done = std::move(done)](const MethodResult &result) {
                          // A failure is only logged. done still runs, so the later start gets its
                          // answer instead of waiting out its own limit.
                          if (result.kind != MethodResult::Kind::success)
                              qCWarning(launcherLog, "app did not take a later start's arguments");
                          done();
                      });
}

} // namespace wendrake::launcher

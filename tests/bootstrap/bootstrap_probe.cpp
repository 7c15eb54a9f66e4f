// The program as the launcher starts it, with eyes for the tests: it records the start-up log,
// takes pictures of the window and can answer the database prompt.
//
//   bootstrap_probe --log <file> [--splash-png <file>] [--window-png <file>] [--prompt-png <file>]
//                   [--confirm-wipe]
//                   [--linger <ms>] [-- <program arguments>]
//
// It quits `linger` ms after "bootstrap took" was logged, or when the start fails, and writes
// every record of the log ring to the log file, one formatted record a line.
#include "bootstrap.h"
#include "core/deep_link/app_links.h"
#include "core/logger/log_ring.h"
#include "core/logger/logger.h"
#include "core/splash/native_splash.h"
#include "features/connection/notifier/connection_notifier.h"

#include <QApplication>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

using namespace wendrake;

namespace {

// Scans every record currently held in the log ring for a substring; the poll uses it to notice
// the "bootstrap took" message.
bool logged(const QString &text)
{
    for (const LogRecord &r : logRing().records())
        if (r.message.contains(text))
            return true;
    return false;
}

// If the file cannot be opened nothing is written and no error is reported. Newlines inside a
// record become a literal \n so each record stays on one line and the reader can split on
// newlines; the extra facts follow the records.
void writeLog(const QString &path, const QStringList &extra)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    for (const LogRecord &r : logRing().records())
        f.write((formatRecord(r).replace(QLatin1Char('\n'), QLatin1String("\\n")) + QLatin1Char('\n')).toUtf8());
    for (const QString &line : extra)
        f.write((line + QLatin1Char('\n')).toUtf8());
}

// Looks for the item first under the content item, then under every child object of the window,
// keeping the first hit. Does nothing when no item is found or it is hidden; otherwise it clicks
// the item's centre, mapped to window coordinates.
void click(QQuickWindow *window, const char *name)
{
    QQuickItem *button = window->contentItem()->findChild<QQuickItem *>(QLatin1String(name));
    if (!button)
        for (QObject *o : window->findChildren<QObject *>())
            if (auto *found = o->findChild<QQuickItem *>(QLatin1String(name)); found && !button)
                button = found;
    if (!button || !button->isVisible())
        return;
    QTest::mouseClick(window, Qt::LeftButton, {},
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // Set before wendrakeMain runs, since Qt builds its standard per-application locations from
    // these names.
    QApplication::setApplicationName(QStringLiteral("Wendrake"));
    QApplication::setOrganizationName(QStringLiteral("Wendrake"));

    QString logPath, splashPng, windowPng, promptPng;
    bool confirmWipe = false;
    bool waitConnected = false;
    int linger = 1500;
    QStringList programArguments;
    // Everything after "--" is passed to the program unchanged, and setting i to the size ends the
    // loop there. An option given without a value reads as an empty string, and a non-numeric
    // --linger becomes 0.
    const QStringList args = QApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--"))
            programArguments = args.mid(i + 1), i = args.size();
        else if (a == QLatin1String("--log"))
            logPath = args.value(++i);
        else if (a == QLatin1String("--splash-png"))
            splashPng = args.value(++i);
        else if (a == QLatin1String("--window-png"))
            windowPng = args.value(++i);
        else if (a == QLatin1String("--prompt-png"))
            promptPng = args.value(++i);
        else if (a == QLatin1String("--wait-connected"))
            waitConnected = true;
        else if (a == QLatin1String("--confirm-wipe"))
            confirmWipe = true;
        else if (a == QLatin1String("--linger"))
            linger = args.value(++i).toInt();
    }

    QQmlApplicationEngine engine;
    // A nonzero result ends the probe straight away, without writing the log file.
    if (const int rc = wendrakeMain(engine, programArguments); rc != 0)
        return rc;
    // The splash window is the one window watched for the whole run; when it is null the poll
    // returns at once, finishing is never set, and only the 60 s timeout below ends the probe,
    // with exit code 3.
    QQuickWindow *window = NativeSplash::instance().window();

    QStringList facts;
    bool splashTaken = false;
    bool prompted = false;
    bool finishing = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window)
            return;
        // The splash picture is taken at most once, and only while the splash is still up; qWait
        // processes events for 100 ms before the grab.
        if (!splashTaken && window->isVisible() && !NativeSplash::instance().removed() && !splashPng.isEmpty()) {
            splashTaken = true;
            QTest::qWait(100);
            window->grabWindow().save(splashPng);
        }
        // Each of the two visibility facts is appended at most once, so the log tells whether the
        // window appeared normal, minimized or both.
        const bool minimized = window->visibility() == QWindow::Minimized;
        if (window->isVisible() && !minimized && !facts.contains(QStringLiteral("probe: window was shown")))
            facts.append(QStringLiteral("probe: window was shown"));
        if (window->isVisible() && minimized && !facts.contains(QStringLiteral("probe: window was minimized")))
            facts.append(QStringLiteral("probe: window was minimized"));
        // Reacts to the database prompt only once. After 300 ms it takes the picture and clicks
        // wipeDataButton, then clicks confirmWipeButton 400 ms later; window and promptPng are
        // captured by value for the delayed lambdas.
        if (confirmWipe && !prompted && window->contentItem()->findChild<QQuickItem *>(QStringLiteral("databasePrompt"))) {
            prompted = true;
            facts.append(QStringLiteral("probe: database prompt shown"));
            QTimer::singleShot(300, [window, promptPng] {
                if (!promptPng.isEmpty())
                    window->grabWindow().save(promptPng);
                click(window, "wipeDataButton");
                QTimer::singleShot(400, [window] { click(window, "confirmWipeButton"); });
            });
        }
        const bool failed = window->contentItem()->findChild<QQuickItem *>(QStringLiteral("startFailure")) != nullptr;
        // finishing makes sure the final linger timer is scheduled once, whichever comes first:
        // the bootstrap-time message or the failure item.
        if (!finishing && (logged(QStringLiteral("bootstrap took")) || failed)) {
            finishing = true;
            if (failed)
                facts.append(QStringLiteral("probe: start failure shown"));
            // With --wait-connected the probe ends as soon as the connection is up, or after linger.
            QTimer::singleShot(linger, [&, failed] {
                if (!windowPng.isEmpty())
                    window->grabWindow().save(windowPng);
                if (window->isVisible())
                    facts.append(QStringLiteral("probe: window visible at the end"));
                if (Bootstrap *boot = Bootstrap::instance(); boot && boot->container() && !failed)
                    facts.append(QStringLiteral("probe: connection ") +
                                 boot->container()->read(connectionNotifierProvider)->statusText());
                writeLog(logPath, facts);
                QApplication::exit(0);
            });
        }
    });
    // Checks every 100 ms and acts only with --wait-connected, after finishing is set and once a
    // root exists. The status must contain "connected" but not "disconnected", because the second
    // word contains the first.
    QTimer connectedPoll;
    connectedPoll.setInterval(100);
    QObject::connect(&connectedPoll, &QTimer::timeout, [&] {
        Bootstrap *boot = Bootstrap::instance();
        if (!waitConnected || !finishing || !boot || !boot->root())
            return;
        const QString status = boot->container()->read(connectionNotifierProvider)->statusText().toLower();
        if (status.contains(QLatin1String("connected")) && !status.contains(QLatin1String("disconnected"))) {
            facts.append(QStringLiteral("probe: connection ") + status);
            writeLog(logPath, facts);
            QApplication::exit(0);
        }
    });
    connectedPoll.start();
    poll.start();
    // A start that hangs still leaves its log behind.
    QTimer::singleShot(60000, [&] {
        writeLog(logPath, facts + QStringList{QStringLiteral("probe: gave up waiting")});
        QApplication::exit(3);
    });
    return QApplication::exec();
}

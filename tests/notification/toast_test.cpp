#include "core/logger/logger.h"
#include "core/notification/in_app_notification_controller.h"

#include "support/test_support.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

void qml_register_types_Wendrake();

using namespace wendrake;
using namespace std::chrono_literals;
using Kind = InAppNotificationController::NotificationType;

namespace {

class ToastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        toasts.setHostAttached(true);
        // 4 s and 8 s scaled down to keep the test short; the ratio stays.
        toasts.setDisplayTimes(100ms, 200ms);
    }
    InAppNotificationController toasts;
};

} // namespace

TEST_F(ToastTest, ANewToastReplacesTheOneShowing)
{
    QSignalSpy hidden(&toasts, &InAppNotificationController::hidden);
    toasts.showInfoToast(QStringLiteral("copied"));
    toasts.showErrorToast(QStringLiteral("failed"));
    EXPECT_TRUE(toasts.showing());
    EXPECT_EQ(toasts.message(), QStringLiteral("failed"));
    EXPECT_EQ(toasts.kind(), Kind::error);
    ASSERT_EQ(hidden.count(), 1);
    EXPECT_EQ(hidden[0][0].toString(), QStringLiteral("replaced"));
}

TEST_F(ToastTest, DisplayTimeWithAndWithoutAction)
{
    QSignalSpy hidden(&toasts, &InAppNotificationController::hidden);
    toasts.showErrorToast(QStringLiteral("failed"));
    QTest::qWait(60);
    EXPECT_TRUE(toasts.showing());
    ASSERT_TRUE(hidden.wait(500));
    EXPECT_EQ(hidden.last()[0].toString(), QStringLiteral("timeout"));

    int runs = 0;
    toasts.showSuccessToast(QStringLiteral("saved"), ToastAction{QStringLiteral("Undo"), [&] { ++runs; }});
    EXPECT_TRUE(toasts.hasAction());
    EXPECT_EQ(toasts.actionLabel(), QStringLiteral("Undo"));
    QTest::qWait(140); // past the plain time, within the action time
    EXPECT_TRUE(toasts.showing());
    toasts.triggerAction();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(toasts.showing());
    EXPECT_EQ(hidden.last()[0].toString(), QStringLiteral("action"));
}

TEST_F(ToastTest, StaysWhileThePointerRestsOnIt)
{
    toasts.showInfoToast(QStringLiteral("hover me"));
    QTest::qWait(60);
    toasts.setPointerInside(true);
    EXPECT_FALSE(toasts.timerRunning());
    QTest::qWait(300); // three display times
    EXPECT_TRUE(toasts.showing());
    toasts.setPointerInside(false);
    // Leaving starts the full time again, not the rest of it.
    QTest::qWait(60);
    EXPECT_TRUE(toasts.showing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !toasts.showing(); }, 500));
}

TEST(Toasts, DroppedWithAWarningBeforeAHostExists)
{
    std::vector<LogRecord> records;
    const int id = logroot::subscribe([&](const LogRecord &r) { records.push_back(r); });
    InAppNotificationController toasts;
    toasts.showInfoToast(QStringLiteral("too early"));
    logroot::unsubscribe(id);
    EXPECT_FALSE(toasts.showing());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::WARNING);
    EXPECT_EQ(records[0].loggerName, QStringLiteral("app.InAppNotificationController"));
    EXPECT_EQ(records[0].message, QStringLiteral("failed to show notification, the app is not ready yet"));
}

namespace {

// A window with the toast host around a page, as the root view places it.
struct HostWindow {
    HostWindow(InAppNotificationController *controller, int width)
    {
        qml_register_types_Wendrake();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("toastController"), controller);
        QQmlComponent component(&engine);
        component.setData(QByteArrayLiteral("import QtQuick\nimport Wendrake\n"
                                            "Window { color: '#f4f4f4'; height: 300; visible: true\n"
                                            "  ToastHost { anchors.fill: parent; controller: toastController\n"
                                            "    Text { x: 20; y: 20; text: 'page content' } } }"),
                          QUrl(QStringLiteral("file:///test/HostWindow.qml")));
        root.reset(component.createWithInitialProperties({{QStringLiteral("width"), width}}));
        if (!root) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        window = qobject_cast<QQuickWindow *>(root.get());
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        toast = root->findChild<QQuickItem *>(QStringLiteral("toast"));
        message = root->findChild<QQuickItem *>(QStringLiteral("toastMessage"));
    }
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
    QQuickItem *toast = nullptr;
    QQuickItem *message = nullptr;
};

} // namespace

TEST(ToastHost, PlacesTheToastAndAttachesItself)
{
    InAppNotificationController toasts;
    struct Case {
        int windowWidth;
        qreal toastWidth;
    };
    for (const Case c : {Case{1280, 480}, Case{400, 368}}) {
        SCOPED_TRACE(c.windowWidth);
        HostWindow host(&toasts, c.windowWidth);
        ASSERT_TRUE(host.window && host.toast && host.message);
        EXPECT_TRUE(toasts.hostAttached());
        EXPECT_FALSE(host.toast->isVisible());
        toasts.showErrorToast(QStringLiteral("Unexpected error"));
        EXPECT_TRUE(host.toast->isVisible());
        EXPECT_EQ(host.toast->width(), c.toastWidth);
        EXPECT_EQ(host.toast->x(), (c.windowWidth - c.toastWidth) / 2);
        EXPECT_EQ(host.toast->y() + host.toast->height(), 300 - 16);
        EXPECT_EQ(host.toast->property("radius").toReal(), 12);
        toasts.close();
    }
    // The host gone, toasts are dropped again.
    EXPECT_FALSE(toasts.hostAttached());
}

TEST(ToastHost, LongMessagesStopAtSixLines)
{
    InAppNotificationController toasts;
    HostWindow host(&toasts, 400);
    ASSERT_TRUE(host.message);
    QStringList lines;
    for (int i = 1; i <= 10; ++i)
        lines << QStringLiteral("line %1").arg(i);
    toasts.showErrorToast(lines.join(QLatin1Char('\n')));
    // The text is laid out at the next polish.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.message->property("lineCount").toInt() > 1; }, 1000));
    EXPECT_EQ(host.message->property("lineCount").toInt(), 6);
    EXPECT_TRUE(host.message->property("truncated").toBool());
}

TEST(ToastHost, RendersEachKind)
{
    InAppNotificationController toasts;
    HostWindow host(&toasts, 640);
    ASSERT_TRUE(host.window);
    const QString out = qEnvironmentVariable("WENDRAKE_SHOT_DIR", QDir::tempPath());
    toasts.showSuccessToast(QStringLiteral("Profile saved"), ToastAction{QStringLiteral("Undo"), [] {}});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.window));
    QImage success = host.window->grabWindow();
    ASSERT_FALSE(success.isNull());
    // The icon is drawn in the kind's colour.
    const QPointF iconCentre =
        host.root->findChild<QQuickItem *>(QStringLiteral("toastIcon"))->mapToScene(QPointF(12, 12));
    EXPECT_EQ(success.pixelColor(iconCentre.toPoint() + QPoint(-8, 0)).rgb(), QColor(0x32, 0xBC, 0x32).rgb());
    success.save(out + QStringLiteral("/toast_success.png"));

    toasts.showErrorToast(QStringLiteral("Invalid configuration: the profile could not be read and a long detail "
                                         "wraps onto a second line"));
    QImage error = host.window->grabWindow();
    EXPECT_EQ(error.pixelColor(iconCentre.toPoint() + QPoint(-8, 0)).rgb(), QColor(0xFF, 0x3A, 0x30).rgb());
    error.save(out + QStringLiteral("/toast_error.png"));
}

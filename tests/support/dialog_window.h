/*
 * Builds a Material-styled `ApplicationWindow` from inline QML themed like the application. Once
 * the window is exposed, it is attached to the root navigator so the dialog service can open real
 * dialogs in it. Items are found by polling for the first visible one with a given object name,
 * and clicked through a mouse event at their centre. The destructor detaches the navigator before
 * deleting the window.
 */
#pragma once

// A window in the application's look on the root navigator, so that the dialog service opens
// real dialogs in a test, with its items found and clicked by their object names.

#include "core/router/root_nav_key.h"
#include "support/scripted_proxy_repository.h"
#include "support/test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <chrono>
#include <memory>

namespace wendrake::test {

class DialogWindow {
public:
    DialogWindow(int width, int height)
    {
        test::useMaterialViews();
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&m_engine);
        component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                                         "import Wendrake\n"
                                         "ApplicationWindow { width: %1; height: %2; visible: true\n"
                                         "  Material.theme: Theme.dark ? Material.Dark : Material.Light\n"
                                         "  color: Theme.theme.scaffoldBackground }")
                              .arg(width)
                              .arg(height)
                              .toUtf8(),
                          QUrl(QStringLiteral("file:///test/DialogWindow.qml")));
        // `qobject_cast` gives null if creation failed, leaving `ready()` false; the navigator is
        // attached only to a window that was actually exposed.
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (m_window && QTest::qWaitForWindowExposed(m_window.get()))
            rootNavKey().attach(m_window.get(), &m_engine);
    }
    ~DialogWindow()
    {
        // Detaching first means the navigator never holds a window that has already been deleted.
        rootNavKey().detach();
        m_window.reset();
    }
    bool ready() const { return m_window != nullptr; }
    QQuickWindow *window() const { return m_window.get(); }

    // The first visible item of that name, waited for.
    QQuickItem *find(const QString &name, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        QQuickItem *found = nullptr;
        // The search reruns on each poll; after the limit it returns null.
        waitUntil([&] { return (found = findVisible(m_window->contentItem(), name)) != nullptr; }, limit);
        return found;
    }
    bool click(const QString &name)
    {
        QQuickItem *target = find(name);
        if (!target)
            return false;
        // The item's centre is mapped to scene coordinates because `mouseClick` takes positions in
        // the window.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
        return true;
    }

private:
    // Declared before `m_window`, so the engine is destroyed after any window it built.
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

} // namespace wendrake::test

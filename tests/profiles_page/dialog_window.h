#pragma once

// A root window for the dialog service, as the program has one, with lookups into the dialog on
// top and clicks on its controls.

#include "core/router/root_nav_key.h"
#include "support/test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqml.h>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

void qml_register_types_Wendrake();

namespace wendrake::test {

// The program's views in the Material style, registered once per process whoever asks first.
inline void registerViews()
{
    if (qmlTypeId("Wendrake", 1, 0, "QrCode") >= 0)
        return;
    QQuickStyle::setStyle(QStringLiteral("Material"));
    qml_register_types_Wendrake();
}

class DialogWindow {
public:
    DialogWindow()
    {
        registerViews();
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\n"
                          "ApplicationWindow { width: 800; height: 700; visible: true }",
                          QUrl(QStringLiteral("file:///test/Root.qml")));
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        EXPECT_TRUE(m_window) << component.errorString().toStdString();
        if (m_window && QTest::qWaitForWindowExposed(m_window.get()))
            rootNavKey().attach(m_window.get(), &m_engine);
    }
    ~DialogWindow()
    {
        rootNavKey().detach();
        QTest::qWait(1);
    }

    QQuickWindow *window() const { return m_window.get(); }
    // The view of the dialog on top, or null.
    QObject *topView() const
    {
        const auto routes = rootNavKey().routes();
        return routes.isEmpty() ? nullptr : routes.last()->view();
    }
    // A visible control of the dialog on top, by object name.
    QQuickItem *item(const char *name) const
    {
        QObject *view = topView();
        auto *content = view ? view->property("contentItem").value<QQuickItem *>() : nullptr;
        QQuickItem *popup = content ? content->parentItem() : nullptr;
        return popup ? find(popup, QString::fromLatin1(name)) : nullptr;
    }
    void click(QQuickItem *target) const
    {
        ASSERT_TRUE(target);
        QTest::qWait(50);
        ASSERT_TRUE(test::clickItem(m_window.get(), target));
    }

private:
    static QQuickItem *find(QQuickItem *item, const QString &name)
    {
        if (item->objectName() == name && item->isVisible())
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = find(child, name))
                return found;
        return nullptr;
    }

    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

} // namespace wendrake::test

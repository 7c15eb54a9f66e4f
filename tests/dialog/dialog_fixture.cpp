#include "dialog_fixture.h"
#include "support/test_support.h"

#include <QDir>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QTest>

namespace wendrake::test {

namespace {
QQuickItem *findIn(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findIn(child, name))
            return found;
    }
    return nullptr;
}
} // namespace

void DialogFixture::SetUp()
{
    test::useMaterialViews();
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                                        "ApplicationWindow {\n"
                                        "  property bool dark: false\n"
                                        "  width: 800; height: 600; visible: true\n"
                                        "  Material.theme: dark ? Material.Dark : Material.Light\n"
                                        "  Material.accent: dark ? '#B9C3FF' : '#293CA0'\n"
                                        "  Label { x: 24; y: 24; text: 'Wendrake'; font.pixelSize: 28 }\n"
                                        "  Label { x: 24; y: 72; text: 'Page content behind the dialog' }\n"
                                        "}"),
                      QUrl(QStringLiteral("file:///test/RootWindow.qml")));
    root.reset(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    rootNavKey().attach(window, &engine);
    dialogs = container.read(dialogNotifierProvider);
}

void DialogFixture::TearDown()
{
    rootNavKey().detach();
    QTest::qWait(1); // what the routes told on their way out
    root.reset();
}

void DialogFixture::setDark(bool dark)
{
    root->setProperty("dark", dark);
}

DialogRoute *DialogFixture::openedTop(int expectedCount)
{
    const auto routes = rootNavKey().routes();
    if (routes.isEmpty() || (expectedCount >= 0 && routes.size() != expectedCount)) {
        ADD_FAILURE() << "open routes: " << routes.size();
        return nullptr;
    }
    DialogRoute *top = routes.last();
    EXPECT_TRUE(QTest::qWaitFor([&] { return top->view() && top->view()->property("opened").toBool(); }, 2000));
    return top;
}

QQuickItem *DialogFixture::item(DialogRoute *route, const char *name)
{
    if (!route || !route->view()) {
        ADD_FAILURE() << "no view for " << name;
        return nullptr;
    }
    auto *content = route->view()->property("contentItem").value<QQuickItem *>();
    QQuickItem *popupItem = content ? content->parentItem() : nullptr;
    QQuickItem *found = popupItem ? findIn(popupItem, QString::fromLatin1(name)) : nullptr;
    if (!found)
        ADD_FAILURE() << "no item " << name;
    return found;
}

void DialogFixture::click(QQuickItem *target)
{
    if (!target)
        return;
    QTest::qWait(30); // lets a changed layout settle first
    clickAt(target->mapToScene(QPointF(target->width() / 2, target->height() / 2)));
}

void DialogFixture::click(DialogRoute *route, const char *name)
{
    click(item(route, name));
}

int DialogFixture::closingViews() const
{
    QList<QObject *> open;
    for (DialogRoute *route : rootNavKey().routes())
        open.append(route->view());
    int closing = 0;
    for (QObject *child : window->children()) {
        if (child->inherits("QQuickPopup") && !open.contains(child))
            ++closing;
    }
    return closing;
}

void DialogFixture::clickAt(QPointF scenePoint)
{
    // A closed dialog still on its way out would take the click.
    EXPECT_TRUE(QTest::qWaitFor([this] { return closingViews() == 0; }, 2000));
    QTest::mouseClick(window, Qt::LeftButton, {}, scenePoint.toPoint());
}

void DialogFixture::key(Qt::Key k)
{
    QTest::keyClick(window, k);
}

void DialogFixture::type(const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(window, Qt::Key_Return);
        else
            QTest::keyClick(window, c.toLatin1());
    }
}

void DialogFixture::shoot(const QString &name)
{
    const QString out = qEnvironmentVariable("WENDRAKE_SHOT_DIR", QDir::tempPath());
    QTest::qWait(300); // past the opening transition
    const QImage image = window->grabWindow();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(out + QLatin1Char('/') + name + QStringLiteral(".png")));
}

} // namespace wendrake::test

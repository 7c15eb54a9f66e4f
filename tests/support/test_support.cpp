/*
 * Holds the out-of-line test helpers. They set up the Material style and the QML module once per
 * process, click an item only after layout has finished, return the source and build folders fixed
 * at compile time, and read or write whole files.
 */
#include "support/test_support.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

void qml_register_types_Wendrake();

namespace wendrake::test {

void useMaterialViews()
{
    // A function-local static is initialised only once per process, so later calls neither set the
    // style again nor register the module a second time.
    static const bool once = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        qml_register_types_Wendrake();
        return true;
    }();
    (void)once;
}

bool clickItem(QQuickWindow *window, QQuickItem *target)
{
    if (!window || !target)
        return false;
    // Polls with waitUntil's default limit of ten seconds; a pending polish pass or a zero size
    // means the item's geometry is not final yet.
    const bool laidOut = waitUntil([&] {
        return !QQuickTest::qIsPolishScheduled(window) && target->isVisible() && target->width() > 0 &&
               target->height() > 0;
    });
    if (!laidOut)
        return false;
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    return true;
}

QString sourceRoot()
{
    return QStringLiteral(WENDRAKE_SOURCE_ROOT);
}

QString devcoreBinDir()
{
    return QStringLiteral(WENDRAKE_BIN_DIR);
}

QString devcoreEngine()
{
    return devcoreBinDir() + QStringLiteral("/QuorvelCoreEngine");
}

QString devcoreLibrary()
{
    return devcoreBinDir() + QStringLiteral("/libquorvel-core.so");
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, which looks the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // If the file cannot be opened, nothing is written and no error is reported.
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
}

} // namespace wendrake::test

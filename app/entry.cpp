#include "entry.h"

#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QUrl>

extern "C" int wendrake_app_entry(QQmlApplicationEngine *engine, const QStringList *args)
{
    Q_UNUSED(args);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/qml/Main.qml")));
    return engine->rootObjects().isEmpty() ? 1 : 0;
}

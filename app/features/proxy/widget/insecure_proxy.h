#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wendrake {

class Translations;

// Why the core judged a proxy not secure, in the catalogue's words; a reason outside the four
// known ones is quoted inside the "unknown" text.
QString insecureReasonText(const Translations &t, const QString &reason);

// The reason texts for the views.
class InsecureProxySupport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // Bind it together with L10n.tr so that it follows the locale.
    Q_INVOKABLE QString reasonText(const QString &reason) const;
};

} // namespace wendrake

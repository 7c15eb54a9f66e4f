#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace wendrake {

// What the dialog views ask of the logic while they are open.
class DialogSupport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The completion field's offers for the typed text.
    Q_INVOKABLE QStringList inputSuggestions(const QString &typed, const QStringList &possible) const;
    // The toolkit's own localised texts of its standard OK and Cancel buttons.
    Q_INVOKABLE QString toolkitOk() const;
    Q_INVOKABLE QString toolkitCancel() const;
};

} // namespace wendrake

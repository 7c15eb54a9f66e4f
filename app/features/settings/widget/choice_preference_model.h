#pragma once

#include "core/provider/provider.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace wendrake {

// The list tile of a choice preference: the chosen value's label, and a tap that opens the
// setting picker over the choices with a reset to the preference's default. A pick is stored
// directly when `storeDirectly` is on and the preference offers its possible values in the
// choices' order; otherwise it is handed to `chosen` (logged when a direct store was asked for).
class ChoicePreferenceModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container MEMBER m_container NOTIFY changed)
    // The preference's notifier (reset, and the store when storing directly).
    Q_PROPERTY(QObject *preference MEMBER m_preference NOTIFY changed)
    Q_PROPERTY(QString title MEMBER m_title NOTIFY changed)
    // The values' names, their labels in the same order, and the chosen value's name.
    Q_PROPERTY(QStringList choices MEMBER m_choices NOTIFY changed)
    Q_PROPERTY(QStringList labels MEMBER m_labels NOTIFY changed)
    Q_PROPERTY(QString selected MEMBER m_selected NOTIFY changed)
    // Flags by the code in parentheses at the end of a label.
    Q_PROPERTY(bool showFlag MEMBER m_showFlag NOTIFY changed)
    Q_PROPERTY(bool storeDirectly MEMBER m_storeDirectly NOTIFY changed)
    Q_PROPERTY(QString selectedLabel READ selectedLabel NOTIFY changed)
    Q_PROPERTY(QString selectedFlag READ selectedFlag NOTIFY changed)
public:
    using QObject::QObject;

    QString selectedLabel() const;
    QString selectedFlag() const;

    Q_INVOKABLE void pick();
    QCoro::Task<void> pickChoice();

signals:
    void changed();
    // The name of the value picked, when not storing directly.
    void chosen(const QString &value);

private:
    QPointer<QObject> m_container;
    QPointer<QObject> m_preference;
    QString m_title;
    QStringList m_choices;
    QStringList m_labels;
    QString m_selected;
    bool m_showFlag = false;
    bool m_storeDirectly = false;
};

} // namespace wendrake

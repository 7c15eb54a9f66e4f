/*
 * Declares a QML element that holds a provider container and a starting flag. Start is ignored
 * without a container or while a start runs.
 */
#pragma once

#include "core/provider/provider.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace wendrake {

// The first-run page's action: Start completes the introduction, and the router's redirect
// then leaves "/intro".
class IntroPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(bool starting READ starting NOTIFY startingChanged)
public:
    using QObject::QObject;

    QObject *container() const { return m_container; }
    void setContainer(QObject *container);
    bool starting() const { return m_starting; }

    Q_INVOKABLE void start();

signals:
    void containerChanged();
    void startingChanged();

private:
    // Static and given guarded pointers instead of this, so the coroutine can outlive the model
    // and check both after its await.
    static QCoro::Task<void> complete(QPointer<IntroPageModel> self, QPointer<ProviderContainer> container);

    // Guarded, so it reads as null once the container is destroyed, and container() then returns
    // null too.
    QPointer<ProviderContainer> m_container;
    bool m_starting = false;
};

} // namespace wendrake

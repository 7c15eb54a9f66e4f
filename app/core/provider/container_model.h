#pragma once

#include <QObject>
#include <QPointer>

namespace wendrake {

class ProviderContainer;

// Base of the view models that a view hands the provider container: holds the container as a
// property and tells the model when it changed.
class ContainerModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
public:
    using QObject::QObject;

    QObject *container() const;
    void setContainer(QObject *container);
    ProviderContainer *providers() const { return m_container.data(); }

signals:
    void containerChanged();

protected:
    // After the container changed, also to none; the model lets go of the old one's state here.
    virtual void containerSet() {}

private:
    QPointer<ProviderContainer> m_container;
};

} // namespace wendrake

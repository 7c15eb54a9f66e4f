#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace wendrake {

class ProviderContainer;
class WindowNotifier;

// What the root view's window wrapper does with the window's events: moves, resizes and changes
// of the maximised state store the geometry once they settle, and after the first frame the
// close button only asks (the close request of WindowNotifier).
class WindowWrapperState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY changed)
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY changed)
    Q_PROPERTY(bool preventsClose READ preventsClose NOTIFY preventsCloseChanged)

public:
    explicit WindowWrapperState(QObject *parent = nullptr);
    ~WindowWrapperState() override;

    QObject *container() const;
    void setContainer(QObject *container);
    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    bool preventsClose() const { return m_preventsClose; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void changed();
    void preventsCloseChanged();

private:
    void attach();
    void detach();
    WindowNotifier *notifier() const;

    QPointer<ProviderContainer> m_container;
    QPointer<QQuickWindow> m_window;
    QList<QMetaObject::Connection> m_connections;
    bool m_preventsClose = false;
};

} // namespace wendrake

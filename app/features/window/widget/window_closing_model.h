#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace wendrake {

class ProviderContainer;

// The two answers of the window-closing dialog. A remembered choice is stored, and the store
// awaited, before the window goes: an exit could otherwise outrun the write.
class WindowClosingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)

public:
    explicit WindowClosingModel(QObject *parent = nullptr);

    QObject *container() const;
    void setContainer(QObject *container);

    // Quits; the dialog stays until the program is gone.
    Q_INVOKABLE void close(bool remember);
    // Closes the dialog (closeDialog) and hides the window.
    Q_INVOKABLE void hide(bool remember);

signals:
    void containerChanged();
    void closeDialog();

private:
    QPointer<ProviderContainer> m_container;
};

} // namespace wendrake

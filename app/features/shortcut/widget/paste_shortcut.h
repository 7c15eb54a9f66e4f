#pragma once

#include "core/provider/provider.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace wendrake {

// What a paste outside a text field does with the clipboard's text: opens the add-profile sheet
// with it, not marked as a deep link. Tests record the call.
using PasteAction = std::function<void(const QString &text)>;
extern const Provider<PasteAction> pasteActionProvider;

// Clipboard text larger than this is not pasted (the sheet opens empty).
inline constexpr qsizetype pasteLimit = 1024 * 1024;

// The clipboard as the paste shortcut reads it: plain text, or the empty text when there is
// none, when it is binary (holds a NUL) or when it is over `pasteLimit`.
QString pasteText(const QString &clipboard);

// The application-wide shortcuts' actions, for the shortcut wrapper.
class PasteShortcut : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)

public:
    explicit PasteShortcut(QObject *parent = nullptr);

    QObject *container() const;
    void setContainer(QObject *container);

    // Ctrl+V or Meta+V: the clipboard into the add-profile sheet, once the shell shows dialogs.
    Q_INVOKABLE void paste();
    // The Select key: the focused control of `window` acts as on Space.
    Q_INVOKABLE void activateFocused(QQuickWindow *window);

signals:
    void containerChanged();

private:
    QPointer<ProviderContainer> m_container;
};

} // namespace wendrake

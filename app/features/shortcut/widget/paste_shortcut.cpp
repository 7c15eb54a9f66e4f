/*
 * Implements the paste and Select-key shortcuts. paste filters the clipboard through pasteText and
 * passes the result to whatever PasteAction the container provides. activateFocused replays a
 * Space press and release on the focused item. The default action only logs the text's length.
 */
#include "paste_shortcut.h"

#include "core/logger/logger.h"
#include "core/router/root_nav_key.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>

namespace wendrake {

namespace {
Logger &shortcutLog()
{
    return appLogger(QStringLiteral("ShortcutWrapper"));
}
} // namespace

// The one place the paste meets the add-profile sheet.
const Provider<PasteAction> pasteActionProvider(QStringLiteral("pasteActionProvider"), Lifetime::keepAlive,
                                                [](Ref &) -> PasteAction {
                                                    // Only the length is logged, never the clipboard
                                                    // text.
                                                    return [](const QString &text) {
                                                        shortcutLog().info(
                                                            QStringLiteral("paste of %1 characters: the add-profile "
                                                                           "sheet is not available")
                                                                .arg(text.size()));
                                                    };
                                                });

QString pasteText(const QString &clipboard)
{
    // A NUL marks binary content; it is dropped without a log, unlike oversized text.
    if (clipboard.contains(QChar(0)))
        return {};
    // Exactly pasteLimit characters still pass, while one more is refused and logged.
    if (clipboard.size() > pasteLimit) {
        shortcutLog().warning(QStringLiteral("clipboard text of %1 characters not pasted").arg(clipboard.size()));
        return {};
    }
    return clipboard;
}

PasteShortcut::PasteShortcut(QObject *parent) : QObject(parent) {}

QObject *PasteShortcut::container() const
{
    return m_container;
}

void PasteShortcut::setContainer(QObject *container)
{
    // An object that is not a ProviderContainer casts to null, so it clears the property; the
    // signal fires only on a real change.
    auto *providers = qobject_cast<ProviderContainer *>(container);
    if (providers == m_container)
        return;
    m_container = providers;
    emit containerChanged();
}

void PasteShortcut::paste()
{
    // Without a container, or while the root navigator has no current context, the clipboard is
    // not even read.
    if (!m_container || !rootNavKey().hasCurrentContext())
        return;
    const QClipboard *clipboard = QGuiApplication::clipboard();
    // A missing clipboard or a refused text still runs the action, with empty text.
    const QString text = pasteText(clipboard ? clipboard->text() : QString());
    const PasteAction action = m_container->read(pasteActionProvider);
    if (action)
        action(text);
}

void PasteShortcut::activateFocused(QQuickWindow *window)
{
    QQuickItem *focused = window ? window->activeFocusItem() : nullptr;
    if (!focused)
        return;
    // sendEvent delivers both events synchronously, so a control that acts on press or one that
    // acts on release both respond.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(focused, &press);
    QCoreApplication::sendEvent(focused, &release);
}

} // namespace wendrake

/*
 * Wraps the Qt system tray icon and its menu. Without a QApplication, both stay null and every
 * method returns early. setIcon throws when the asset cannot be read, which the notifier turns
 * into a retry. m_calls counts the calls that reached a real icon.
 */
#include "features/tray/notifier/tray_icon.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QSystemTrayIcon>

#include <stdexcept>

namespace wendrake {

TrayIcon::TrayIcon()
{
    // The menu is a widget: without the widget application there is no tray.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    m_menu = std::make_unique<QMenu>();
    m_icon = std::make_unique<QSystemTrayIcon>();
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain trigger counts as a left click; other activations are ignored.
        if (reason == QSystemTrayIcon::Trigger)
            emit leftClicked();
    });
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::setIcon(const QString &assetPath)
{
    if (!m_icon)
        return;
    ++m_calls;
    // Assets are read from the Qt resource tree, so assetPath is relative to that prefix.
    const QString file = QStringLiteral(":/qt/qml/Wendrake/") + assetPath;
    // Checked before anything is set, so an unreadable asset leaves the current icon and
    // m_iconPath unchanged.
    if (!QImageReader(file).canRead())
        throw std::runtime_error("the tray icon " + assetPath.toStdString() + " cannot be loaded");
    m_icon->setIcon(QIcon(file));
    m_iconPath = assetPath;
    // The icon first appears once it has a readable image.
    if (!m_icon->isVisible())
        m_icon->show();
}

void TrayIcon::setToolTip(const QString &text)
{
    if (!m_icon)
        return;
    ++m_calls;
    m_icon->setToolTip(text);
}

void TrayIcon::setContextMenu(const std::vector<TrayMenuItem> &items)
{
    if (!m_icon)
        return;
    ++m_calls;
    // The menu is rebuilt whole on each call: cleared, then refilled from the items.
    m_menu->clear();
    for (const TrayMenuItem &item : items) {
        if (item.type == QLatin1String("separator")) {
            m_menu->addSeparator();
            continue;
        }
        QAction *action = m_menu->addAction(item.label);
        action->setObjectName(item.key);
        action->setEnabled(!item.disabled);
        // An item is checkable only while it is checked.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        connect(action, &QAction::triggered, this, [this, key = item.key] { emit itemClicked(key); });
    }
    m_icon->setContextMenu(m_menu.get());
}

void TrayIcon::destroy()
{
    if (!m_icon)
        return;
    ++m_calls;
    m_icon->hide();
    // Resetting the pointer turns every later call into a no-op.
    m_icon.reset();
}

} // namespace wendrake

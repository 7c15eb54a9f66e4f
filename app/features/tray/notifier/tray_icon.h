#pragma once

#include "features/tray/notifier/tray_model.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace wendrake {

// The icon in the notification area with its tooltip and context menu, on QSystemTrayIcon. Each
// setter is one call to the desktop; a picture that cannot be loaded is an error.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon();
    ~TrayIcon() override;

    // An asset path of the application ("assets/images/…").
    void setIcon(const QString &assetPath);
    void setToolTip(const QString &text);
    void setContextMenu(const std::vector<TrayMenuItem> &items);
    // Takes the icon off the desktop for good.
    void destroy();

    bool isDestroyed() const { return !m_icon; }
    // How often the desktop was called, for the tests of the refresh.
    int calls() const { return m_calls; }
    // The asset path of the icon shown.
    const QString &iconPath() const { return m_iconPath; }
    QSystemTrayIcon *icon() const { return m_icon.get(); }
    QMenu *menu() const { return m_menu.get(); }

signals:
    void leftClicked();
    void itemClicked(const QString &key);

private:
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    int m_calls = 0;
    QString m_iconPath;
};

} // namespace wendrake

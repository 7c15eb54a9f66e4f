#pragma once

#include "core/provider/provider.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace wendrake {

// The home page's app bar: the add button while no profile is known to be stored, the version
// badge and the settings menu's routes.
class HomePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(bool showAddButton READ showAddButton NOTIFY changed)
    // The version badge's text; empty (no badge) for a blank version.
    Q_PROPERTY(QString versionText READ versionText NOTIFY changed)
public:
    using QObject::QObject;

    QObject *container() const { return m_container; }
    void setContainer(QObject *container);
    bool showAddButton() const;
    QString versionText() const;

    // 200 for a content width of at least 420 (or no number), else 180.
    Q_INVOKABLE static int buttonSize(double contentWidth);
    Q_INVOKABLE void addProfile();
    // A route of the settings menu by name: "settings", "logs" or "about".
    Q_INVOKABLE void open(const QString &route);

signals:
    void containerChanged();
    void changed();

private:
    QPointer<ProviderContainer> m_container;
    std::vector<Subscription> m_watches;
};

} // namespace wendrake

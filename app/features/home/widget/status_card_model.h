#pragma once

#include "features/proxy/model/outbound_info_card.h"
#include "tovrel_look.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace wendrake {

class ProviderContainer;
class Subscription;

// What the status card reads, at one moment.
struct StatusCardInput {
    TovrelLook look = TovrelLook::disconnected;
    // Read only while live.
    std::optional<ActiveProxyCardData> card;
    std::optional<QString> profileName;
    qint64 downlink = 0;
    qint64 uplink = 0;
    // The active proxy's URL-test delay; 0 without one. Read only while live.
    qint64 delay = 0;
};

// What the status card shows.
struct StatusCardView {
    bool live = false;
    // An exit address that is fresh, not from the core's cache.
    bool hasExit = false;
    QString countryCode;
    QString title;
    QString subtitle;
    QString down;
    QString up;
    bool pill = false;
    QString pillText;
    bool operator==(const StatusCardView &) const = default;
};
StatusCardView statusCardOf(const StatusCardInput &input);

// The status card's view of the container; the look comes from the home page so that the card
// and the button always show one state. The active proxy is followed only while the look is live.
class StatusCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(QString look READ lookName WRITE setLookName NOTIFY changed)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(bool hasExit READ hasExit NOTIFY changed)
    Q_PROPERTY(QString countryCode READ countryCode NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString down READ down NOTIFY changed)
    Q_PROPERTY(QString up READ up NOTIFY changed)
    Q_PROPERTY(bool pill READ pill NOTIFY changed)
    Q_PROPERTY(QString pillText READ pillText NOTIFY changed)
public:
    explicit StatusCardModel(QObject *parent = nullptr);
    ~StatusCardModel() override;

    QObject *container() const;
    void setContainer(QObject *container);
    QString lookName() const { return tovrelLookName(m_look); }
    void setLookName(const QString &name);
    void setLook(TovrelLook look);

    const StatusCardView &view() const { return m_view; }
    bool live() const { return m_view.live; }
    bool hasExit() const { return m_view.hasExit; }
    QString countryCode() const { return m_view.countryCode; }
    QString title() const { return m_view.title; }
    QString subtitle() const { return m_view.subtitle; }
    QString down() const { return m_view.down; }
    QString up() const { return m_view.up; }
    bool pill() const { return m_view.pill; }
    QString pillText() const { return m_view.pillText; }
    // Whether the live half follows the active proxy now.
    bool followsActiveProxy() const { return !m_liveWatches.empty(); }

    // The proxies page, only while live.
    Q_INVOKABLE void tap();

signals:
    void containerChanged();
    void changed();

private:
    void followLive();
    void refresh();

    QPointer<ProviderContainer> m_container;
    TovrelLook m_look = TovrelLook::disconnected;
    std::vector<Subscription> m_watches;
    std::vector<Subscription> m_liveWatches;
    StatusCardView m_view;
};

} // namespace wendrake

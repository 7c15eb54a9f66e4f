#pragma once

#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "features/proxy/model/outbound_info_card.h"
#include "quorvelcore/proto/qcore.pb.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace wendrake {

// The pill under the connect button, first match wins: nothing while no connection runs, a
// placeholder while the active outbound loads, the offer to switch to the fastest selector, a
// dead proxy, or the delay (a placeholder while it is being tested).
enum class DelayIndicatorLook { hidden, loading, offer, dead, delay };

struct DelayIndicatorView {
    DelayIndicatorLook look = DelayIndicatorLook::hidden;
    // In 1..64999 ms.
    bool valid = false;
    int delay = 0;
    // The card's first group, where the offer switches.
    QString groupTag;
    bool operator==(const DelayIndicatorView &) const = default;
};

// `shown`: the connection is connected or has no available proxies. A delay of 65000 or more,
// or a negative one (a failed test), is dead, as is a failed server step on the card.
DelayIndicatorView delayIndicatorOf(bool shown, const AsyncValue<qcore::OutboundInfo> &active,
                                    const std::optional<ActiveProxyCardData> &card);

// Whether the pill shows: the connection is connected or has no available proxies.
extern const Provider<bool> delayPillShownProvider;

class ActiveProxyDelayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    WENDRAKE_INFRA_LOGGER(ActiveProxyDelayIndicator)
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
    // "hidden", "loading", "offer", "dead" or "delay".
    Q_PROPERTY(QString look READ lookName NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(int delay READ delay NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
public:
    explicit ActiveProxyDelayModel(QObject *parent = nullptr);
    ~ActiveProxyDelayModel() override;

    QObject *container() const;
    void setContainer(QObject *container);

    const DelayIndicatorView &view() const { return m_view; }
    QString lookName() const;
    bool valid() const { return m_view.valid; }
    int delay() const { return m_view.delay; }
    QString accessibleName() const;

    // The offer switches to the fastest selector; every other look tests the delay again.
    Q_INVOKABLE void tap();
    QCoro::Task<void> tapped();
    // An upload test, except in the offer and dead looks.
    Q_INVOKABLE void longPress();
    QCoro::Task<void> longPressed();

signals:
    void containerChanged();
    void changed();

private:
    void refresh();

    QPointer<ProviderContainer> m_container;
    std::vector<Subscription> m_watches;
    DelayIndicatorView m_view;
};

} // namespace wendrake

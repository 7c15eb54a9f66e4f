#pragma once

#include "core/provider/provider.h"
#include "features/proxy/keep_top/keep_top_views.h"
#include "features/proxy/overview/outbound_list_model.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace wendrake {

class ProxiesOverviewNotifier;

// What the proxies page shows and does: the body by the overview's state, the two menus, the
// sleeping-proxies choice, the pinned tags of the active profile, and the rows' commands.
class ProxiesPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(OutboundListModel *outbounds READ outbounds NOTIFY containerChanged)
    // "loading", "error", "empty" or "group".
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString emptyTextKey READ emptyTextKey NOTIFY changed)
    Q_PROPERTY(QString sort READ sort NOTIFY changed)
    Q_PROPERTY(QVariantList sortOptions READ sortOptions NOTIFY changed)
    Q_PROPERTY(bool signalStyle READ signalStyle NOTIFY changed)
    Q_PROPERTY(QString pingStyle READ pingStyle NOTIFY changed)
    Q_PROPERTY(bool showSleeping READ showSleeping NOTIFY changed)
    Q_PROPERTY(QStringList pinnedTags READ pinnedTags NOTIFY changed)
public:
    explicit ProxiesPageModel(QObject *parent = nullptr);
    ~ProxiesPageModel() override;

    QObject *container() const { return m_container; }
    void setContainer(QObject *container);
    OutboundListModel *outbounds() const;
    QString body() const;
    QString emptyTextKey() const;
    QString sort() const;
    QVariantList sortOptions() const;
    bool signalStyle() const;
    QString pingStyle() const { return signalStyle() ? QStringLiteral("signal") : QStringLiteral("number"); }
    bool showSleeping() const;
    QStringList pinnedTags() const;

    Q_INVOKABLE void select(const QString &tag);
    Q_INVOKABLE void testDelay();
    Q_INVOKABLE void testRow(const QString &tag);
    Q_INVOKABLE void uploadRow(const QString &tag);
    Q_INVOKABLE void downloadRow(const QString &tag);
    // The speed-test dialog over the proxies the page's test covers; the test runs when it closes
    // with a target.
    Q_INVOKABLE void speedTest();
    Q_INVOKABLE void showInfo(const QString &tag);
    Q_INVOKABLE void showInsecureNote(const QString &tag);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void setSort(const QString &name);
    Q_INVOKABLE void togglePingStyle();
    Q_INVOKABLE void toggleSleeping();

signals:
    void containerChanged();
    void changed();

private:
    void follow();
    // Tells `changed` only when something the page shows changed: a new group alone is the rows'.
    void recheck();
    std::optional<qcore::OutboundInfo> outboundOf(const QString &tag) const;

    QPointer<ProviderContainer> m_container;
    std::vector<Subscription> m_inputs;
    ActiveProfileWatch m_profile;
    QStringList m_shown;
};

} // namespace wendrake

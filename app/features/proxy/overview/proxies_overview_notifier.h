#pragma once

#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "core/utils/stream.h"
#include "features/proxy/data/proxy_repository.h"
#include "features/proxy/model/proxies_sort.h"
#include "features/proxy/overview/outbound_list_model.h"
#include "features/proxy/overview/proxies_sorting.h"
#include "features/proxy/overview/stream_following_notifier.h"

#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace wendrake {

// The selectable group of the core, sorted in the user's order, with the page's commands. While
// the service does not run it holds no group. A stream that ends is followed again after a pause
// that doubles up to the longest one and falls back at the next event.
class ProxiesOverviewNotifier : public StreamFollowingNotifier {
    Q_OBJECT
    WENDRAKE_APP_LOGGER(ProxiesOverviewNotifier)
    Q_PROPERTY(OutboundListModel *outbounds READ outbounds CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
public:
    using Group = std::shared_ptr<const qcore::OutboundGroup>;
    using State = AsyncValue<Group>;

    explicit ProxiesOverviewNotifier(ProviderContainer &container);

    const State &state() const { return m_state; }
    // The group of the state, also one kept by a loading or error state.
    Group group() const { return m_state.value().value_or(nullptr); }
    OutboundListModel *outbounds() const { return m_model; }
    bool loading() const { return m_state.isLoading(); }
    const std::optional<KeptSelection> &keptSelection() const { return m_kept; }

    QCoro::Task<void> changeProxy(QString groupTag, QString outboundTag);
    // A failed test is logged, shown as a toast and returned.
    QCoro::Task<ProxyResult> urlTest(QString groupTag);
    QCoro::Task<ProxyResult> urlTestProxies(QStringList tags);
    QCoro::Task<void> speedTestAll();
    QCoro::Task<void> speedTest(QString tag);
    QCoro::Task<void> uploadTest(QString tag);
    QCoro::Task<void> downloadTest(QString tag);
    // True once the core confirmed; a failure is logged and answers false.
    QCoro::Task<bool> clearSpeedTests();

    Q_INVOKABLE void select(const QString &groupTag, const QString &outboundTag) { changeProxy(groupTag, outboundTag); }
    Q_INVOKABLE void testGroup(const QString &groupTag) { urlTest(groupTag); }
    Q_INVOKABLE void testAllSpeeds() { speedTestAll(); }
    Q_INVOKABLE void testSpeed(const QString &tag) { speedTest(tag); }
    Q_INVOKABLE void testUpload(const QString &tag) { uploadTest(tag); }
    Q_INVOKABLE void testDownload(const QString &tag) { downloadTest(tag); }

private:
    void rebuild() override;
    void onEvent(std::shared_ptr<qcore::OutboundGroup> group);
    struct Sorted;
    void sortWaiting();
    void sorted(Sorted result);
    void setState(State state, GroupChanges changes = {});
    QCoro::Task<ProxyResult> delayTest(QString logLine, QString failureLine,
                                       std::function<QCoro::Task<ProxyResult>(ProxyRepository &)> call);
    QCoro::Task<void> speedTestIn(bool download, QString tag);
    void showErrorToast(const QString &text);

    State m_state;
    OutboundListModel *m_model;
    std::optional<bool> m_lastRunning;
    std::optional<ProxiesSort> m_lastSort;
    ProxiesSort m_sort = ProxiesSort::delay;
    std::optional<KeptSelection> m_kept;
    // The newest group not yet sorted; older waiting ones are dropped unsorted.
    std::optional<std::shared_ptr<qcore::OutboundGroup>> m_waiting;
    bool m_sortQueued = false;
    // A big group is sorted on a pool thread, one at a time.
    bool m_sorting = false;
    quint64 m_groupsGeneration = 0;
};

// Disposed 15 s after its last listener left.
extern const Provider<std::shared_ptr<ProxiesOverviewNotifier>> proxiesOverviewNotifierProvider;

} // namespace wendrake

#pragma once

#include "core/provider/provider.h"
#include "quorvelcore/proto/qcore.pb.h"
#include "singbox/model/singbox_config_enum.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace wendrake {

// The outbound to offer a deep search for: behind the unblocker, a hop that offers it; else,
// while nothing of the list (groups, then the hop) answers, the first that offers it.
std::optional<qcore::OutboundInfo> deepSearchCandidate(const qcore::OutboundGroupList &list, ChainStatus chainStatus);

// The question whether to search on without a time limit when no outbound answers. It holds no
// value of its own; the application shell keeps it alive for the whole run, so that it can follow
// the connection from the first frame on. Each outbound is asked about once per connection, one
// question at a time.
class DeepSearchPrompt : public QObject {
    Q_OBJECT
public:
    explicit DeepSearchPrompt(ProviderContainer &container);

    const QSet<QString> &offered() const { return m_offered; }
    bool asking() const { return m_asking; }

    // Asks about the outbound unless a question is open or it was asked about already; on yes,
    // while the connection still runs, asks the core to start the search.
    QCoro::Task<void> offer(qcore::OutboundInfo outbound);

private:
    void onOutbounds();

    QPointer<ProviderContainer> m_container;
    Subscription m_running, m_outbounds;
    QSet<QString> m_offered;
    bool m_asking = false;
};

extern const Provider<std::shared_ptr<DeepSearchPrompt>> deepSearchPromptProvider;

} // namespace wendrake

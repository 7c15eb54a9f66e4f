#pragma once

#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "core/utils/stream.h"
#include "features/proxy/model/proxy_failure.h"
#include "quorvelcore/facade/quorvel_core_service.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <expected>
#include <memory>
#include <optional>

namespace wendrake {

using ProxyResult = std::expected<void, ProxyFailure>;
using ProxyGroupResult = std::expected<std::optional<qcore::OutboundGroup>, ProxyFailure>;
using ProxyGroupListResult = std::expected<qcore::OutboundGroupList, ProxyFailure>;

// The proxies feature's one door to the core. Commands never throw: every failure comes back as a
// ProxyFailure.
class ProxyRepository {
public:
    virtual ~ProxyRepository() = default;
    virtual QCoro::Task<ProxyResult> selectProxy(QString groupTag, QString outboundTag) = 0;
    virtual QCoro::Task<ProxyResult> urlTest(QString groupTag) = 0;
    virtual QCoro::Task<ProxyResult> urlTestProxies(QStringList tags) = 0;
    virtual QCoro::Task<ProxyResult> uploadTest(QString tag, qint64 bytes) = 0;
    virtual QCoro::Task<ProxyResult> downloadTest(QString tag, qint64 bytes) = 0;
    virtual QCoro::Task<ProxyResult> startDeepSearch(QString tag) = 0;
    virtual QCoro::Task<ProxyResult> clearSpeedTests() = 0;
    // The selectable group: the first group of each list, none for an empty list.
    virtual Stream<ProxyGroupResult> watchProxies() = 0;
    // The main groups and the chain hop.
    virtual Stream<ProxyGroupListResult> watchActiveProxies() = 0;
};

class ProxyRepositoryImpl : public ProxyRepository {
    WENDRAKE_INFRA_LOGGER(ProxyRepositoryImpl)
public:
    explicit ProxyRepositoryImpl(std::shared_ptr<QuorvelCoreService> core) : m_core(std::move(core)) {}

    QCoro::Task<ProxyResult> selectProxy(QString groupTag, QString outboundTag) override;
    QCoro::Task<ProxyResult> urlTest(QString groupTag) override;
    QCoro::Task<ProxyResult> urlTestProxies(QStringList tags) override;
    QCoro::Task<ProxyResult> uploadTest(QString tag, qint64 bytes) override;
    QCoro::Task<ProxyResult> downloadTest(QString tag, qint64 bytes) override;
    QCoro::Task<ProxyResult> startDeepSearch(QString tag) override;
    QCoro::Task<ProxyResult> clearSpeedTests() override;
    Stream<ProxyGroupResult> watchProxies() override;
    Stream<ProxyGroupListResult> watchActiveProxies() override;

private:
    std::shared_ptr<QuorvelCoreService> m_core;
};

// Kept alive; a new repository whenever the core service (or the HTTP client) changes.
extern const Provider<std::shared_ptr<ProxyRepository>> proxyRepositoryProvider;

} // namespace wendrake

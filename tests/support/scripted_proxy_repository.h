/*
 * Replaces the proxy repository in tests. Every command passes through answer, which appends a
 * readable line to calls and then returns success, or an unexpected failure while fail is set, so
 * a test can check the exact order and wording of the commands given. The two watch methods hand
 * out the streams of replaying controllers that the test feeds itself. findVisible searches a Qt
 * Quick item tree depth first for a visible item with a given object name.
 */
#pragma once

// A proxy repository whose groups a test or a measurement sends itself, and that records the
// commands it is given; a command fails while `fail` is set.

#include "features/proxy/data/proxy_repository.h"

#include <QQuickItem>

namespace wendrake::test {

class ScriptedProxyRepository : public ProxyRepository {
public:
    QStringList calls;
    bool fail = false;
    // Both controllers are built with replay switched on; a test pushes results into them, and
    // watchProxies and watchActiveProxies return their streams.
    StreamController<ProxyGroupResult> groups{StreamController<ProxyGroupResult>::Options{.replay = true}};
    StreamController<ProxyGroupListResult> lists{StreamController<ProxyGroupListResult>::Options{.replay = true}};

    QCoro::Task<ProxyResult> answer(QString call)
    {
        calls << call;
        // The call is recorded before fail is checked, so a failing command still appears in
        // calls.
        if (fail)
            co_return std::unexpected(ProxyFailure::unexpected(Error("the core is not running")));
        co_return ProxyResult();
    }
    QCoro::Task<ProxyResult> selectProxy(QString group, QString outbound) override
    {
        return answer(QStringLiteral("select %1 %2").arg(group, outbound));
    }
    QCoro::Task<ProxyResult> urlTest(QString group) override { return answer(QStringLiteral("urlTest [%1]").arg(group)); }
    // Records only the tags joined by commas, with no command word: tags a and b give "a,b".
    QCoro::Task<ProxyResult> urlTestProxies(QStringList tags) override { return answer(tags.join(u',')); }
    QCoro::Task<ProxyResult> uploadTest(QString tag, qint64 bytes) override
    {
        // Tag x with 1024 bytes is recorded as "upload [x] 1024".
        return answer(QStringLiteral("upload [%1] %2").arg(tag).arg(bytes));
    }
    QCoro::Task<ProxyResult> downloadTest(QString tag, qint64) override { return answer(QStringLiteral("download ") + tag); }
    QCoro::Task<ProxyResult> startDeepSearch(QString tag) override { return answer(QStringLiteral("deep ") + tag); }
    QCoro::Task<ProxyResult> clearSpeedTests() override { return answer(QStringLiteral("clear")); }
    Stream<ProxyGroupResult> watchProxies() override { return groups.stream(); }
    Stream<ProxyGroupListResult> watchActiveProxies() override { return lists.stream(); }
};

// The first visible item of that name at or below `item`.
inline QQuickItem *findVisible(QQuickItem *item, const QString &name)
{
    // An invisible item ends the search of its whole subtree, because the function returns before
    // it looks at any children.
    if (!item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    // Children are searched in childItems order, depth first, so the first match in that order
    // wins.
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findVisible(child, name))
            return found;
    return nullptr;
}

} // namespace wendrake::test

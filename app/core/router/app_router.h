#pragma once

#include "core/logger/logger.h"
#include "core/router/route_table.h"

#include <QHash>
#include <QObject>
#include <QQuickItem>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>

namespace wendrake {

// The process-wide holder of the current route table; the router follows every change.
class RouteConfigHolder : public QObject {
    Q_OBJECT
public:
    const RoutingConfigRef &value() const { return m_value; }
    void setValue(RoutingConfigRef value);
signals:
    void changed();

private:
    RoutingConfigRef m_value = loadingConfig();
};
RouteConfigHolder &rConfig();

// The focus scope of each branch ("home", "profiles", "settings", "logs", "about"), once shown.
QHash<QString, QPointer<QQuickItem>> &branchesScope();

// The last deep link the redirect has not consumed yet; empty when none.
QString &pendingDeepLink();

// The application's one router: the current location, the page stack of every branch of the
// shell (each kept while another branch is shown) and the back rule. Locations go through the
// table's redirect; a location that matches nothing, or a redirect chain over the limit, shows a
// blank canvas and then goes to "home".
class AppRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the router is made by its provider")
    WENDRAKE_APP_LOGGER(AppRouter)
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    // A blank canvas instead of any page: the loading table, an unmatched location, a refused one.
    Q_PROPERTY(bool blank READ blank NOTIFY locationChanged)
    // The shown branch; -1 when the location lies outside the shell.
    Q_PROPERTY(int branchIndex READ branchIndex NOTIFY locationChanged)
    Q_PROPERTY(QString routeName READ routeName NOTIFY locationChanged)
    Q_PROPERTY(QStringList branches READ branches NOTIFY tableChanged)
    // The page outside the shell (the first run), or none.
    Q_PROPERTY(QVariantMap outsidePage READ outsidePage NOTIFY locationChanged)
    Q_PROPERTY(bool loadingTable READ loadingTable NOTIFY tableChanged)

public:
    // Run before a page of that route leaves; the page leaves once it is done.
    using ExitHook = std::function<QCoro::Task<void>(QVariantMap parameters)>;
    // Whether a matched location may be shown (its parameters name real things).
    using Guard = std::function<QCoro::Task<bool>(RouteMatch match)>;

    explicit AppRouter(QString initialLocation = QStringLiteral("/home"), QObject *parent = nullptr);
    ~AppRouter() override;

    const QString &location() const { return m_location; }
    bool blank() const { return m_blank; }
    int branchIndex() const { return m_match ? m_match->branchIndex : -1; }
    QString routeName() const;
    QStringList branches() const;
    QVariantMap outsidePage() const;
    bool loadingTable() const { return m_config == loadingConfig(); }
    const RoutingConfigRef &config() const { return m_config; }
    const std::optional<RouteMatch> &match() const { return m_match; }

    // The pages of a branch, outermost first: {key, name, page, location, transition, parameters}.
    Q_INVOKABLE QVariantList pagesOf(const QString &branch) const;
    // The page list of the shown branch.
    QVariantList currentPages() const;

    Q_INVOKABLE QString titleKey(const QString &routeName) const { return routeTitleKey(routeName); }
    // How a page of that transition type (none for a branch root) enters and leaves:
    // {animated, fades, forwardMs, reverseMs, slideFrom}.
    Q_INVOKABLE QVariantMap transitionOf(const QVariant &type, bool rightToLeft) const;
    // Each branch's root keeps its own keyboard focus in this scope.
    Q_INVOKABLE void registerBranchScope(const QString &branch, QQuickItem *scope);

    Q_INVOKABLE void go(const QString &location);
    Q_INVOKABLE bool goNamed(const QString &name, const QVariantMap &pathParameters = {},
                             const QVariantMap &query = {});
    // Shows a branch with the pages it had.
    Q_INVOKABLE void goBranch(int index);
    // Closes the page on top of the shown branch, after its exit hook; false when it is the root.
    Q_INVOKABLE bool pop();
    // The shell's back rule: the top page closes; on a branch root, home is shown, and on home
    // the application is left (leaveApplication).
    Q_INVOKABLE void back();
    // Evaluates the current location again (a link arrived, the first run was completed).
    Q_INVOKABLE void refresh();

    static void setExitHook(const QString &routeName, ExitHook hook);
    static void clearExitHooks();
    void setGuard(Guard guard) { m_guard = std::move(guard); }

    // True while an exit hook or a guard is awaited.
    bool busy() const { return m_busy > 0; }

signals:
    void locationChanged();
    void tableChanged();
    void branchPagesChanged(const QString &branch);
    void leaveApplication();

private:
    void setConfig(RoutingConfigRef config);
    void navigate(const QString &target);
    std::optional<QString> resolve(const QString &target);
    void commit(const QString &location, RouteMatch match);
    void apply(const QString &location, std::optional<RouteMatch> match, bool blank);
    void showError(const QString &why);
    static QCoro::Task<void> leaveThenApply(QPointer<AppRouter> self, std::vector<std::pair<ExitHook, QVariantMap>> hooks,
                                            QString location, RouteMatch match, quint64 generation);
    static QCoro::Task<void> checkThenApply(QPointer<AppRouter> self, Guard guard, QString location, RouteMatch match,
                                            quint64 generation);
    QVariantMap pageParameters(const MatchedPage &page, const RouteMatch &match, const QString &location) const;
    QVariantList pagesFor(const RouteMatch &match, const QString &location) const;

    RoutingConfigRef m_config;
    QString m_location;
    std::optional<RouteMatch> m_match;
    bool m_blank = true;
    bool m_recovering = false;
    int m_busy = 0;
    quint64 m_generation = 0;
    Guard m_guard;
    // The last location shown in each branch.
    std::map<QString, QString> m_branchLocations;
    QMetaObject::Connection m_configConnection;
};

} // namespace wendrake

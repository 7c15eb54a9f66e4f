/*
 * Keeps the application's current location, a page stack per shell branch and the route table, and
 * moves between locations. Each navigation first runs through the table's redirect, then is
 * matched and its parameters checked, then commit runs the exit hooks of pages that close and the
 * guard for locations with an "id". Only then does apply publish the new state. Coroutines may
 * finish after a newer navigation, so each one carries the generation number from its start and is
 * dropped if that number has since changed. Any failure shows a blank canvas and schedules a
 * single attempt to go home.
 */
#include "core/router/app_router.h"

#include "core/model/rule_enum.h"

#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

namespace wendrake {

namespace {

// Exit hooks are keyed by route name and kept in one static map, so setExitHook and clearExitHooks
// act on every router at once.
std::map<QString, AppRouter::ExitHook> &exitHooks()
{
    static std::map<QString, AppRouter::ExitHook> hooks;
    return hooks;
}

bool isUuidV4(const QString &text)
{
    // The third group must start with 4 and the fourth with 8, 9, a or b. Letter case is ignored.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

// A list order: a decimal integer; "new" and any other text give none.
QVariant listOrder(const QVariant &text)
{
    bool ok = false;
    // Base 10 is fixed, so "0x1f" gives no order, while "12" gives 12.
    const int value = text.toString().toInt(&ok, 10);
    return ok ? QVariant(value) : QVariant();
}

// Why a matched location's parameters cannot be shown, or none when they can.
std::optional<QString> parameterFault(const RouteMatch &match)
{
    // The id is checked before ruleEnum, so when both are wrong only the id fault is reported.
    if (match.pathParameters.contains(QStringLiteral("id")) &&
        !isUuidV4(match.pathParameters.value(QStringLiteral("id")).toString()))
        return QStringLiteral("a profile id that is no version-4 UUID");
    if (match.pathParameters.contains(QStringLiteral("ruleEnum")) &&
        !enumFromName<RuleEnum>(match.pathParameters.value(QStringLiteral("ruleEnum")).toString()))
        return QStringLiteral("a rule field that does not exist");
    return std::nullopt;
}

} // namespace

void RouteConfigHolder::setValue(RoutingConfigRef value)
{
    // A null table or the table already held changes nothing and emits no signal.
    if (!value || value == m_value)
        return;
    m_value = std::move(value);
    emit changed();
}

RouteConfigHolder &rConfig()
{
    // The holder is created on first use and never deleted, so every later call returns the same
    // object.
    static auto *holder = new RouteConfigHolder;
    return *holder;
}

QHash<QString, QPointer<QQuickItem>> &branchesScope()
{
    static QHash<QString, QPointer<QQuickItem>> scopes;
    return scopes;
}

QString &pendingDeepLink()
{
    static QString link;
    return link;
}

AppRouter::AppRouter(QString initialLocation, QObject *parent)
    : QObject(parent), m_config(rConfig().value()), m_location(initialLocation.isEmpty() ? QStringLiteral("/")
                                                                                         : std::move(initialLocation))
{
    // The router takes every later table through setConfig. An empty initial location has already
    // been turned into "/" before this first navigate.
    m_configConnection = connect(&rConfig(), &RouteConfigHolder::changed, this, [this] { setConfig(rConfig().value()); });
    navigate(m_location);
}

AppRouter::~AppRouter()
{
    disconnect(m_configConnection);
}

QString AppRouter::routeName() const
{
    // The route name is that of the innermost matched page, and it is empty while blank.
    if (m_blank || !m_match || m_match->pages.empty())
        return {};
    return m_match->pages.back().name;
}

QStringList AppRouter::branches() const
{
    QStringList names;
    for (const BranchDef &b : m_config->branches)
        names << b.name;
    return names;
}

QVariantMap AppRouter::outsidePage() const
{
    // Only a location outside the shell (branchIndex below 0) has an outside page, built like the
    // last entry of a page list.
    if (m_blank || !m_match || m_match->branchIndex >= 0 || m_match->pages.empty())
        return {};
    return pagesFor(*m_match, m_location).constLast().toMap();
}

QVariantMap AppRouter::pageParameters(const MatchedPage &page, const RouteMatch &match, const QString &location) const
{
    QVariantMap params;
    for (auto it = match.pathParameters.begin(); it != match.pathParameters.end(); ++it) {
        // Only orderId is converted: "7" becomes 7, and "new" becomes an invalid QVariant.
        if (it.key() == QStringLiteral("orderId"))
            params.insert(it.key(), listOrder(it.value()));
        else
            params.insert(it.key(), it.value());
    }
    // routeRule is read only when the routingOptions page is the matched location itself, not a
    // lower page. For "/…?routeRule=a%20b" it gives "a b".
    if (page.name == QStringLiteral("routingOptions") && page.location == match.matchedLocation) {
        const QUrlQuery query(QUrl(location).query(QUrl::FullyEncoded));
        if (query.hasQueryItem(QStringLiteral("routeRule")))
            params.insert(QStringLiteral("routeRule"),
                          query.queryItemValue(QStringLiteral("routeRule"), QUrl::FullyDecoded));
    }
    return params;
}

QVariantList AppRouter::pagesFor(const RouteMatch &match, const QString &location) const
{
    QVariantList out;
    for (const MatchedPage &page : match.pages) {
        const bool top = &page == &match.pages.back();
        // The top page's key carries the query, so a new query builds a new page.
        const QString key = top ? location : page.location;
        out.append(QVariantMap{
            {QStringLiteral("key"), key},
            {QStringLiteral("name"), page.name},
            {QStringLiteral("page"), page.page},
            {QStringLiteral("location"), page.location},
            {QStringLiteral("transition"), page.transition ? QVariant(static_cast<int>(*page.transition)) : QVariant()},
            {QStringLiteral("focusScope"), page.focusScope},
            {QStringLiteral("parameters"), pageParameters(page, match, location)},
        });
    }
    return out;
}

QVariantList AppRouter::pagesOf(const QString &branch) const
{
    const auto it = m_branchLocations.find(branch);
    if (it == m_branchLocations.end())
        return {};
    // The stored location is matched again against the current table. If it now resolves to
    // another branch, the list is empty.
    const auto match = matchLocation(*m_config, QUrl(it->second));
    if (!match || match->branch != branch)
        return {};
    return pagesFor(*match, it->second);
}

QVariantList AppRouter::currentPages() const
{
    if (!m_match || m_match->branchIndex < 0)
        return {};
    return pagesOf(m_match->branch);
}

QVariantMap AppRouter::transitionOf(const QVariant &type, bool rightToLeft) const
{
    // A missing type (a branch root) gives an unanimated entry with no timings.
    if (!type.isValid() || type.isNull())
        return {{QStringLiteral("animated"), false}};
    const PageTransition t = customTransition(static_cast<TransitionType>(type.toInt()));
    return {
        {QStringLiteral("animated"), true},
        {QStringLiteral("fades"), t.fades()},
        {QStringLiteral("forwardMs"), t.forwardMs},
        {QStringLiteral("reverseMs"), t.reverseMs},
        {QStringLiteral("slideFrom"), t.slideFrom(rightToLeft)},
    };
}

void AppRouter::registerBranchScope(const QString &branch, QQuickItem *scope)
{
    branchesScope().insert(branch, scope);
}

void AppRouter::go(const QString &location)
{
    // An explicit navigation allows a new recovery to home if it fails.
    m_recovering = false;
    navigate(location);
}

bool AppRouter::goNamed(const QString &name, const QVariantMap &pathParameters, const QVariantMap &query)
{
    const auto location = namedLocation(*m_config, name, pathParameters, query);
    if (!location) {
        loggy().warning(QStringLiteral("no route named [%1] in the current table").arg(name));
        return false;
    }
    go(*location);
    return true;
}

void AppRouter::goBranch(int index)
{
    // An index outside the table is ignored. A branch never shown opens at its root path.
    if (index < 0 || index >= static_cast<int>(m_config->branches.size()))
        return;
    const BranchDef &branch = m_config->branches[static_cast<std::size_t>(index)];
    const auto it = m_branchLocations.find(branch.name);
    go(it != m_branchLocations.end() ? it->second : branch.root.path);
}

bool AppRouter::pop()
{
    // Refused while an exit hook or guard is pending, so a second pop cannot start over the first.
    if (m_blank || !m_match || m_match->pages.size() < 2 || busy())
        return false;
    // Going to the page just below the top lets commit run the top page's exit hook.
    go(m_match->pages[m_match->pages.size() - 2].location);
    return true;
}

void AppRouter::back()
{
    if (busy())
        return;
    if (pop())
        return;
    int home = -1;
    // If several branches are named "home", the last one wins.
    for (std::size_t i = 0; i < m_config->branches.size(); ++i) {
        if (m_config->branches[i].name == QStringLiteral("home"))
            home = static_cast<int>(i);
    }
    if (home < 0)
        return;
    if (branchIndex() == home) {
        loggy().debug(QStringLiteral("back on home: leaving the application"));
        emit leaveApplication();
    } else {
        goBranch(home);
    }
}

void AppRouter::refresh()
{
    navigate(m_location);
}

void AppRouter::setExitHook(const QString &routeName, ExitHook hook)
{
    exitHooks()[routeName] = std::move(hook);
}

void AppRouter::clearExitHooks()
{
    exitHooks().clear();
}

void AppRouter::setConfig(RoutingConfigRef config)
{
    if (!config || config == m_config)
        return;
    m_config = std::move(config);
    // Branches that left the table take their pages with them.
    for (auto it = m_branchLocations.begin(); it != m_branchLocations.end();) {
        const auto match = matchLocation(*m_config, QUrl(it->second));
        if (!match || match->branch != it->first)
            it = m_branchLocations.erase(it);
        else
            ++it;
    }
    emit tableChanged();
    // The current location is evaluated again, since the new table may match it differently or
    // redirect it.
    navigate(m_location);
}

std::optional<QString> AppRouter::resolve(const QString &target)
{
    QString location = target.isEmpty() ? QStringLiteral("/") : target;
    // A local reference keeps this table alive and fixed through the loop, even if a redirect
    // callback changes the shared table.
    const RoutingConfigRef config = m_config;
    if (!config->redirect)
        return location;
    for (int redirects = 0;;) {
        const QUrl url(location);
        const auto match = matchLocation(*config, url);
        const auto next = config->redirect(url, match ? match->matchedLocation : QString());
        // The chain ends when the redirect returns nothing or returns the same location.
        if (!next || *next == location)
            return location;
        // With a limit of 3, three changes are accepted, and a fourth different target fails the
        // whole resolution.
        if (++redirects > config->redirectLimit) {
            loggy().warning(QStringLiteral("redirect limit of %1 reached").arg(config->redirectLimit));
            return std::nullopt;
        }
        location = *next;
    }
}

void AppRouter::navigate(const QString &target)
{
    const auto location = resolve(target);
    if (!location) {
        showError(QStringLiteral("too many redirects"));
        return;
    }
    const auto match = matchLocation(*m_config, QUrl(*location));
    if (!match) {
        // The unmatched location is still recorded, so location shows what failed while the canvas
        // is blank.
        m_location = *location;
        showError(QStringLiteral("no route matches"));
        return;
    }
    if (const auto fault = parameterFault(*match)) {
        m_location = *location;
        showError(*fault);
        return;
    }
    commit(*location, *match);
}

void AppRouter::commit(const QString &location, RouteMatch match)
{
    // The new generation makes any exit hook or guard still pending from an earlier navigation
    // give up.
    const quint64 generation = ++m_generation;
    // Pages of the shown branch that this navigation removes leave through their exit hooks.
    std::vector<std::pair<ExitHook, QVariantMap>> hooks;
    // Exit hooks run only when staying in the same shown branch. Switching branches keeps the
    // other branch's pages.
    if (m_match && !m_blank && m_match->branchIndex >= 0 && m_match->branch == match.branch) {
        // The loop walks from the top down and stops at the first kept page. Old [/p, /p/x,
        // /p/x/e] to new [/p, /p/y] closes e, then x, and keeps /p.
        for (std::size_t i = m_match->pages.size(); i-- > 0;) {
            const MatchedPage &page = m_match->pages[i];
            const bool kept = i < match.pages.size() && match.pages[i].location == page.location;
            if (kept)
                break;
            const auto hook = exitHooks().find(page.name);
            if (hook != exitHooks().end() && hook->second)
                hooks.emplace_back(hook->second, pageParameters(page, *m_match, m_location));
        }
    }
    // The guard runs only when a guard is set and the location has an id parameter.
    const bool guarded = m_guard && match.pathParameters.contains(QStringLiteral("id"));
    if (!hooks.empty()) {
        leaveThenApply(QPointer<AppRouter>(this), std::move(hooks), location, std::move(match), generation);
        return;
    }
    if (guarded) {
        checkThenApply(QPointer<AppRouter>(this), m_guard, location, std::move(match), generation);
        return;
    }
    apply(location, std::move(match), false);
}

QCoro::Task<void> AppRouter::leaveThenApply(QPointer<AppRouter> self, std::vector<std::pair<ExitHook, QVariantMap>> hooks,
                                            QString location, RouteMatch match, quint64 generation)
{
    // busy stays raised until every hook has finished. pop and back are refused meanwhile.
    self->m_busy++;
    for (auto &[hook, params] : hooks) {
        try {
            co_await hook(params);
        } catch (const std::exception &e) {
            if (self)
                loggy().warning(QStringLiteral("leaving a page failed: %1").arg(QString::fromUtf8(e.what())));
        }
        // If the router was destroyed while the hook ran, nothing more is touched.
        if (!self)
            co_return;
    }
    self->m_busy--;
    // A newer navigation or error happened meanwhile, so this result is discarded.
    if (generation != self->m_generation)
        co_return;
    if (self->m_guard && match.pathParameters.contains(QStringLiteral("id"))) {
        checkThenApply(self, self->m_guard, location, std::move(match), generation);
        co_return;
    }
    self->apply(location, std::move(match), false);
}

QCoro::Task<void> AppRouter::checkThenApply(QPointer<AppRouter> self, Guard guard, QString location, RouteMatch match,
                                            quint64 generation)
{
    self->m_busy++;
    bool allowed = false;
    try {
        // A guard that throws counts as a refusal.
        allowed = co_await guard(match);
    } catch (const std::exception &) {
        allowed = false;
    }
    if (!self)
        co_return;
    self->m_busy--;
    if (generation != self->m_generation)
        co_return;
    // A refused location is recorded and shown blank, and the usual recovery to home follows.
    if (!allowed) {
        self->m_location = location;
        self->showError(QStringLiteral("a parameter names nothing stored"));
        co_return;
    }
    self->apply(location, std::move(match), false);
}

void AppRouter::apply(const QString &location, std::optional<RouteMatch> match, bool blank)
{
    // The branch's page list is taken before the state changes. Comparing it afterwards emits
    // branchPagesChanged only when the pages really differ.
    const auto previousPages = match && match->branchIndex >= 0 ? pagesOf(match->branch) : QVariantList();
    m_location = location;
    m_match = std::move(match);
    // While the loading table is in use, every location stays blank even when it matched.
    m_blank = blank || loadingTable();
    if (!blank)
        m_recovering = false;
    if (m_match && m_match->branchIndex >= 0)
        m_branchLocations[m_match->branch] = location;
    emit locationChanged();
    if (m_match && m_match->branchIndex >= 0 && pagesOf(m_match->branch) != previousPages)
        emit branchPagesChanged(m_match->branch);
}

void AppRouter::showError(const QString &why)
{
    loggy().info(QStringLiteral("blank page: %1").arg(why));
    // Bumping the generation stops any pending hook or guard from applying over the blank state.
    ++m_generation;
    m_match.reset();
    m_blank = true;
    emit locationChanged();
    // A failure on the way home stays blank rather than going round again.
    if (m_recovering)
        return;
    m_recovering = true;
    // The recovery runs after the current call returns. It checks blank first, because a
    // successful navigation in between cancels it.
    QTimer::singleShot(0, this, [this] {
        if (!m_blank)
            return;
        const auto home = namedLocation(*m_config, QStringLiteral("home"));
        // Without a route named "home", "/home" is tried.
        const QString target = home.value_or(QStringLiteral("/home"));
        const auto location = resolve(target);
        const auto match = location ? matchLocation(*m_config, QUrl(*location)) : std::nullopt;
        // If home itself fails to match or fails its parameter check, the canvas stays blank and
        // no further attempt is made.
        if (!match || parameterFault(*match))
            return;
        commit(*location, *match);
    });
}

} // namespace wendrake

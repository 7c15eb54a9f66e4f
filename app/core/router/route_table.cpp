/*
 * Builds the program's route tree and resolves locations against it. The private builders assemble
 * RouteDef trees whose shape depends on the mobile and anyProfile flags, and shellBranches returns
 * the branch list. matchLocation walks a location's segments through the branches and then the
 * top-level routes using recursive matchRoute, collecting pages from root to leaf along with path
 * parameters. namedLocation and hasPathParameters work in the other direction, finding a name's
 * segment path through findNamed. routeTitleKey maps route names to translation keys.
 */
#include "core/router/route_table.h"

#include <QHash>
#include <QUrlQuery>

namespace wendrake {

namespace {

// Pages that later parts of the program fill in show their name until then.
const QString kNamedPage = QStringLiteral("qrc:/qt/qml/Wendrake/core/router/NamedPage.qml");
const QString kBlankPage = QStringLiteral("qrc:/qt/qml/Wendrake/core/router/BlankPage.qml");
const QString kHomePage = QStringLiteral("qrc:/qt/qml/Wendrake/features/home/widget/HomePage.qml");
const QString kIntroPage = QStringLiteral("qrc:/qt/qml/Wendrake/features/intro/widget/IntroPage.qml");
const QString kProfilesPage = QStringLiteral("qrc:/qt/qml/Wendrake/features/profile/overview/ProfilesPage.qml");
const QString kProfileDetailsPage =
    QStringLiteral("qrc:/qt/qml/Wendrake/features/profile/details/ProfileDetailsPage.qml");
const QString kAboutPage = QStringLiteral("qrc:/qt/qml/Wendrake/features/about/widget/AboutPage.qml");
const QString kProxiesPage = QStringLiteral("qrc:/qt/qml/Wendrake/features/proxy/overview/ProxiesOverviewPage.qml");

// Every route built here shows the named placeholder page until a caller sets its page, and it is
// not a focus scope.
RouteDef route(QString path, QString name, std::optional<TransitionType> transition = std::nullopt,
               std::vector<RouteDef> children = {})
{
    return RouteDef{std::move(path), std::move(name), kNamedPage, transition, false, std::move(children)};
}

// Branch roots are focus scopes and have no transition of their own.
RouteDef branchRoot(QString path, QString name, std::vector<RouteDef> children = {})
{
    RouteDef r = route(std::move(path), std::move(name), std::nullopt, std::move(children));
    r.focusScope = true;
    return r;
}

// Built in one place because it hangs under home on mobile and under profiles on desktop.
RouteDef profileDetailsRoute()
{
    RouteDef r = route(QStringLiteral("profile-details/:id"), QStringLiteral("profileDetails"), TransitionType::fade);
    r.page = kProfileDetailsPage;
    return r;
}

std::vector<RouteDef> settingsChildren(bool mobile)
{
    const auto slide = TransitionType::slide;
    std::vector<RouteDef> children{
        route(QStringLiteral("general"), QStringLiteral("general"), slide),
        route(QStringLiteral("routing-options"), QStringLiteral("routingOptions"), slide,
              {route(QStringLiteral("rule/:orderId"), QStringLiteral("rule"), slide,
                     {route(QStringLiteral("generic-list/:ruleEnum"), QStringLiteral("genericList"), slide),
                      route(QStringLiteral("package-names"), QStringLiteral("packageNames"), slide)}),
               route(QStringLiteral("app-list"), QStringLiteral("appList"), slide)}),
        route(QStringLiteral("dns-options"), QStringLiteral("dnsOptions"), slide),
        route(QStringLiteral("inbound-options"), QStringLiteral("inboundOptions"), slide),
        route(QStringLiteral("tls-tricks"), QStringLiteral("tlsTricks"), slide),
        route(QStringLiteral("chain-options"), QStringLiteral("chainOptions"), slide),
    };
    // On mobile, logs and about have no branches of their own, so they become settings pages:
    // /settings/logs and /settings/about.
    if (mobile) {
        children.push_back(route(QStringLiteral("logs"), QStringLiteral("logs"), slide));
        RouteDef about = route(QStringLiteral("about"), QStringLiteral("about"), slide);
        about.page = kAboutPage;
        children.push_back(std::move(about));
    }
    return children;
}

// Empty pieces are skipped, so "/home//proxies/" gives home and proxies, and "/" gives no
// segments.
QStringList segmentsOf(const QString &path)
{
    QStringList out;
    for (const QString &s : path.split(u'/', Qt::SkipEmptyParts))
        out << s;
    return out;
}

// Matches `segments` from `at` against `def` and its children; fills `pages` and `params`.
bool matchRoute(const RouteDef &def, const QStringList &segments, qsizetype at, const QString &parentLocation,
                std::vector<MatchedPage> &pages, QVariantMap &params)
{
    const QStringList own = segmentsOf(def.path);
    // Fails early when the location has fewer segments left than this route needs.
    if (at + own.size() > segments.size())
        return false;
    QVariantMap captured;
    QString location = parentLocation;
    for (qsizetype i = 0; i < own.size(); ++i) {
        const QString encoded = segments[at + i];
        // Literal parts are compared, and parameters captured, after percent-decoding, while
        // location keeps the encoded text. On mobile, "/home/profile-details/a%20b" captures id "a
        // b" and keeps the location as written.
        const QString decoded = QUrl::fromPercentEncoding(encoded.toUtf8());
        if (own[i].startsWith(u':')) {
            // A parameter must decode to non-empty text.
            if (decoded.isEmpty())
                return false;
            captured.insert(own[i].mid(1), decoded);
        } else if (decoded != own[i]) {
            return false;
        }
        location += u'/' + encoded;
    }
    // The page is pushed before the children are tried and popped again if none of them matches,
    // so on success pages runs from the root down to the deepest match.
    pages.push_back(MatchedPage{def.name, def.page, location, def.transition, def.focusScope});
    const qsizetype next = at + own.size();
    // Every segment is used, so this route is the leaf.
    if (next == segments.size()) {
        params.insert(captured);
        return true;
    }
    // Children are tried in declaration order, and the first one that matches wins.
    for (const RouteDef &child : def.children) {
        if (matchRoute(child, segments, next, location, pages, params)) {
            // Parameters are added only on success, the child's first; a parent key of the same
            // name then replaces the child's value.
            params.insert(captured);
            return true;
        }
    }
    pages.pop_back();
    return false;
}

const RouteDef *findNamed(const RouteDef &def, const QString &name, QStringList &pathOut)
{
    // Appends this route's segments before looking deeper and removes them again on a miss, so
    // pathOut ends up holding the segments from the root to the found route.
    pathOut << segmentsOf(def.path);
    if (def.name == name)
        return &def;
    for (const RouteDef &child : def.children) {
        if (const RouteDef *found = findNamed(child, name, pathOut))
            return found;
    }
    pathOut.resize(pathOut.size() - segmentsOf(def.path).size());
    return nullptr;
}

std::optional<QStringList> namedPath(const RoutingConfig &config, const QString &name)
{
    // Branches are searched before top-level routes, so a name found in both resolves through its
    // branch.
    for (const BranchDef &branch : config.branches) {
        QStringList path;
        if (findNamed(branch.root, name, path))
            return path;
    }
    for (const RouteDef &def : config.routes) {
        QStringList path;
        if (findNamed(def, name, path))
            return path;
    }
    return std::nullopt;
}

} // namespace

PageTransition customTransition(TransitionType type)
{
    // Only the type is set; every other field keeps its default.
    PageTransition t;
    t.type = type;
    return t;
}

const RoutingConfigRef &loadingConfig()
{
    // Built once: a single /home route on the blank page, with no branches and no children, so any
    // other location fails to match it.
    static const RoutingConfigRef config = [] {
        auto c = std::make_shared<RoutingConfig>();
        RouteDef home{QStringLiteral("/home"), QStringLiteral("home"), kBlankPage, std::nullopt, false, {}};
        c->routes.push_back(home);
        return RoutingConfigRef(std::move(c));
    }();
    return config;
}

std::vector<BranchDef> shellBranches(bool mobile, bool anyProfile)
{
    RouteDef proxies = route(QStringLiteral("proxies"), QStringLiteral("proxies"), TransitionType::fade);
    proxies.page = kProxiesPage;
    // Proxies always sits under home; profile details joins it only on mobile.
    std::vector<RouteDef> homeChildren{proxies};
    if (mobile)
        homeChildren.push_back(profileDetailsRoute());
    std::vector<BranchDef> branches;
    RouteDef homeRoot = branchRoot(QStringLiteral("/home"), QStringLiteral("home"), homeChildren);
    homeRoot.page = kHomePage;
    branches.push_back({QStringLiteral("home"), homeRoot});
    // The profiles branch exists only on desktop, and only when there is a profile.
    if (!mobile && anyProfile)
    {
        RouteDef profiles = branchRoot(QStringLiteral("/profiles"), QStringLiteral("profiles"),
                                       {profileDetailsRoute()});
        profiles.page = kProfilesPage;
        branches.push_back({QStringLiteral("profiles"), std::move(profiles)});
    }
    branches.push_back({QStringLiteral("settings"),
                        branchRoot(QStringLiteral("/settings"), QStringLiteral("settings"), settingsChildren(mobile))});
    // Desktop with a profile has home, profiles, settings, logs and about, and four branches
    // without one; mobile has just home and settings.
    if (!mobile) {
        branches.push_back({QStringLiteral("logs"), branchRoot(QStringLiteral("/logs"), QStringLiteral("logs"))});
        RouteDef about = branchRoot(QStringLiteral("/about"), QStringLiteral("about"));
        about.page = kAboutPage;
        branches.push_back({QStringLiteral("about"), std::move(about)});
    }
    return branches;
}

RouteDef introRoute()
{
    return RouteDef{QStringLiteral("/intro"), QStringLiteral("intro"), kIntroPage, std::nullopt, false, {}};
}

QStringList branchNames(bool mobile, bool anyProfile)
{
    QStringList names;
    for (const BranchDef &b : shellBranches(mobile, anyProfile))
        names << b.name;
    return names;
}

int getIndexOfBranch(bool mobile, bool anyProfile)
{
    // Home is pushed first in shellBranches in every case, so this gives 0.
    return static_cast<int>(branchNames(mobile, anyProfile).indexOf(QStringLiteral("home")));
}

std::optional<RouteMatch> matchLocation(const RoutingConfig &config, const QUrl &location)
{
    // Only bare paths are matched; a location with a scheme or a host gives none.
    if (!location.scheme().isEmpty() || !location.host().isEmpty())
        return std::nullopt;
    QString path = location.path(QUrl::FullyEncoded);
    // An empty path is read as the root.
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (!path.startsWith(u'/'))
        return std::nullopt;
    const QStringList segments = segmentsOf(path);
    RouteMatch match;
    // Branches are tried before top-level routes. A failed try leaves pages and parameters as they
    // were, because matchRoute undoes its own pushes and inserts parameters only on success.
    for (std::size_t i = 0; i < config.branches.size(); ++i) {
        if (matchRoute(config.branches[i].root, segments, 0, QString(), match.pages, match.pathParameters)) {
            // Only a branch match sets branchIndex and branch; a top-level match leaves them at
            // their defaults.
            match.branchIndex = static_cast<int>(i);
            match.branch = config.branches[i].name;
            // The deepest page's location is the matched one, for example
            // "/settings/routing-options" for the routingOptions page.
            match.matchedLocation = match.pages.back().location;
            return match;
        }
    }
    for (const RouteDef &def : config.routes) {
        if (matchRoute(def, segments, 0, QString(), match.pages, match.pathParameters)) {
            match.matchedLocation = match.pages.back().location;
            return match;
        }
    }
    return std::nullopt;
}

std::optional<QString> namedLocation(const RoutingConfig &config, const QString &name,
                                     const QVariantMap &pathParameters, const QVariantMap &query)
{
    const auto path = namedPath(config, name);
    if (!path)
        return std::nullopt;
    QString out;
    // Literal segments are copied as written and parameters are percent-encoded. profileDetails
    // with id "7" gives "/profiles/profile-details/7" on desktop with a profile, and
    // "/home/profile-details/7" on mobile.
    for (const QString &segment : *path) {
        out += u'/';
        if (segment.startsWith(u':')) {
            const QString value = pathParameters.value(segment.mid(1)).toString();
            // A missing or empty parameter gives none rather than a broken path.
            if (value.isEmpty())
                return std::nullopt;
            out += QString::fromUtf8(QUrl::toPercentEncoding(value));
        } else {
            out += segment;
        }
    }
    // Query items come out in the map's key order, each side percent-encoded: {b: "x y", a: 1}
    // gives "?a=1&b=x%20y".
    if (!query.isEmpty()) {
        QStringList parts;
        for (auto it = query.begin(); it != query.end(); ++it)
            parts << QString::fromUtf8(QUrl::toPercentEncoding(it.key())) + u'=' +
                         QString::fromUtf8(QUrl::toPercentEncoding(it.value().toString()));
        out += u'?' + parts.join(u'&');
    }
    return out;
}

QString routeTitleKey(const QString &name)
{
    static const QHash<QString, QString> keys{
        {QStringLiteral("home"), QStringLiteral("pages.home.title")},
        {QStringLiteral("proxies"), QStringLiteral("pages.proxies.title")},
        {QStringLiteral("profiles"), QStringLiteral("pages.profiles.title")},
        {QStringLiteral("profileDetails"), QStringLiteral("pages.profileDetails.title")},
        {QStringLiteral("settings"), QStringLiteral("pages.settings.title")},
        {QStringLiteral("general"), QStringLiteral("pages.settings.general.title")},
        {QStringLiteral("routingOptions"), QStringLiteral("pages.settings.routing.title")},
        {QStringLiteral("rule"), QStringLiteral("pages.settings.routing.routeRule.rule.title")},
        {QStringLiteral("genericList"), QStringLiteral("pages.settings.routing.routeRule.rule.title")},
        {QStringLiteral("packageNames"), QStringLiteral("pages.settings.routing.routeRule.rule.title")},
        {QStringLiteral("appList"), QStringLiteral("pages.settings.routing.appBasedRouting.title")},
        {QStringLiteral("dnsOptions"), QStringLiteral("pages.settings.dns.title")},
        {QStringLiteral("inboundOptions"), QStringLiteral("pages.settings.inbound.title")},
        {QStringLiteral("tlsTricks"), QStringLiteral("pages.settings.tlsTricks.title")},
        {QStringLiteral("chainOptions"), QStringLiteral("pages.settings.chain.title")},
        {QStringLiteral("logs"), QStringLiteral("pages.logs.title")},
        {QStringLiteral("about"), QStringLiteral("pages.about.title")},
        {QStringLiteral("intro"), QStringLiteral("intro.banner")},
    };
    // Names not listed fall back to the application title key; rule, genericList and packageNames
    // share one title.
    return keys.value(name, QStringLiteral("common.appTitle"));
}

bool hasPathParameters(const RoutingConfig &config, const QString &name)
{
    // Uses the path of the first definition found by name, as namedLocation does; an unknown name
    // gives false.
    const auto path = namedPath(config, name);
    if (!path)
        return false;
    for (const QString &segment : *path) {
        // For example, rule, whose path ends in :orderId, gives true.
        if (segment.startsWith(u':'))
            return true;
    }
    return false;
}

} // namespace wendrake

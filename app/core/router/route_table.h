#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wendrake {

enum class TransitionType { slide, fade };

// How a nested page enters and leaves: 150 ms forward, 100 ms in reverse; a slide comes from the
// reading direction's end.
struct PageTransition {
    TransitionType type = TransitionType::slide;
    int forwardMs = 150;
    int reverseMs = 100;
    // The horizontal start of a slide, in page widths: 1 from the right, -1 from the left.
    double slideFrom(bool rightToLeft) const { return rightToLeft ? -1.0 : 1.0; }
    bool fades() const { return static_cast<int>(type) > 0; }
};
PageTransition customTransition(TransitionType type);

// One route: its path relative to the parent ("/home", "proxies", "profile-details/:id"), its
// name, the page it shows and, for nested pages, its transition.
struct RouteDef {
    QString path;
    QString name;
    QString page;
    std::optional<TransitionType> transition;
    // A branch root keeps its own keyboard focus.
    bool focusScope = false;
    std::vector<RouteDef> children;
};

struct BranchDef {
    QString name;
    RouteDef root;
};

// What the redirect is given: the location as an address and the path the table matched (empty
// when nothing matched). None keeps the location.
using RedirectFn = std::function<std::optional<QString>(const QUrl &location, const QString &matchedLocation)>;

// A route table: the shell's branches, the routes outside the shell, the redirect and its limit.
struct RoutingConfig {
    std::vector<BranchDef> branches;
    std::vector<RouteDef> routes;
    RedirectFn redirect;
    int redirectLimit = 5;
};
using RoutingConfigRef = std::shared_ptr<const RoutingConfig>;

// The table used until the window's width class is known: "/home" on a blank canvas only.
const RoutingConfigRef &loadingConfig();

// The routes of both layouts, in order; the profiles branch only while a profile exists (never on
// the mobile layout).
std::vector<BranchDef> shellBranches(bool mobile, bool anyProfile);
RouteDef introRoute();

// The branch names of the layout, in order: ["home", "settings"] on mobile, else
// ["home", "profiles" (with a profile), "settings", "logs", "about"].
QStringList branchNames(bool mobile, bool anyProfile);
// The position of "home" among them: the branch the back rule returns to.
int getIndexOfBranch(bool mobile, bool anyProfile);

// One page of a matched location, outermost first.
struct MatchedPage {
    QString name;
    QString page;
    // The full path of this page ("/settings/routing-options").
    QString location;
    std::optional<TransitionType> transition;
    bool focusScope = false;
    bool operator==(const MatchedPage &) const = default;
};

struct RouteMatch {
    // -1 outside the shell.
    int branchIndex = -1;
    QString branch;
    std::vector<MatchedPage> pages;
    // Path parameters, decoded.
    QVariantMap pathParameters;
    QString matchedLocation;
    bool operator==(const RouteMatch &) const = default;
};

// The routes a path names; none when it names none. The path is split at "/" before decoding,
// so an encoded "/" or ".." inside a segment stays part of that segment.
std::optional<RouteMatch> matchLocation(const RoutingConfig &config, const QUrl &location);

// The location of a named route with its path parameters (encoded) and query; none when the
// table has no such route or a parameter is missing.
std::optional<QString> namedLocation(const RoutingConfig &config, const QString &name,
                                     const QVariantMap &pathParameters = {}, const QVariantMap &query = {});

// The catalogue key of a route's page title.
QString routeTitleKey(const QString &name);

// Whether the route of that name takes path parameters.
bool hasPathParameters(const RoutingConfig &config, const QString &name);

} // namespace wendrake

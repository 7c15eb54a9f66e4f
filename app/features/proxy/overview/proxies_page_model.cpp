/*
 * Backs the proxies page in QML by reading providers through a container it is given and turning
 * their state into page properties and commands. Once a container is set, `follow` subscribes to
 * the overview notifier, the service-running flag, the sort, the ping style and the
 * sleeping-proxies preference, and every notification funnels into `recheck`. `recheck` compares a
 * snapshot of the shown values so that `changed` fires only when one of them differs. Getters read
 * providers on demand and fall back to neutral values while no container is set. Row commands
 * forward to the overview notifier or to the dialog notifier, and dialogs and the speed-test flow
 * run as detached coroutines.
 */
#include "features/proxy/overview/proxies_page_model.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/dialog/dialog_notifier.h"
#include "core/localization/l10n.h"
#include "core/preferences/general_preferences.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/proxy/keep_top/keep_top_profile.h"
#include "features/proxy/overview/proxies_overview_notifier.h"
#include "features/proxy/overview/proxies_preferences.h"

namespace wendrake {

ProxiesPageModel::ProxiesPageModel(QObject *parent) : QObject(parent)
{
    // Profile changes reach QML directly, without going through `recheck`, because `pinnedTags` is
    // not part of the compared snapshot.
    connect(&m_profile, &ActiveProfileWatch::changed, this, &ProxiesPageModel::changed);
}

ProxiesPageModel::~ProxiesPageModel() = default;

void ProxiesPageModel::setContainer(QObject *container)
{
    // Anything that is not a ProviderContainer casts to null and behaves like no container.
    auto *c = qobject_cast<ProviderContainer *>(container);
    if (c == m_container)
        return;
    // Old subscriptions go first, so providers of the previous container stop calling `recheck` on
    // this object.
    m_inputs.clear();
    m_container = c;
    m_profile.setContainer(c);
    follow();
    emit containerChanged();
    emit changed();
}

void ProxiesPageModel::follow()
{
    if (!m_container)
        return;
    // Both values are ignored; `recheck` reads every input again, so one callback can serve
    // providers of different types.
    const auto again = [this](const auto &, const auto &) { recheck(); };
    // Listening keeps the overview alive while the page is open (and 15 s after).
    m_inputs.push_back(m_container->listen(proxiesOverviewNotifierProvider, again));
    m_inputs.push_back(m_container->listen(serviceRunningProvider, again));
    m_inputs.push_back(m_container->listen(proxiesSortNotifierProvider, again));
    m_inputs.push_back(m_container->listen(proxyPingStyleNotifierProvider, again));
    m_inputs.push_back(m_container->listen(Preferences::showSleepingProxies, again));
}

void ProxiesPageModel::recheck()
{
    // A new group that leaves the body at "group" yields the same list, so row updates travel only
    // through the list model. The sleeping flag becomes "1" or an empty string so it fits in the
    // list.
    QStringList shown{body(), emptyTextKey(), sort(), pingStyle(), showSleeping() ? QStringLiteral("1") : QString()};
    if (shown == m_shown)
        return;
    m_shown = std::move(shown);
    emit changed();
}

OutboundListModel *ProxiesPageModel::outbounds() const
{
    return m_container ? m_container->read(proxiesOverviewNotifierProvider)->outbounds() : nullptr;
}

QString ProxiesPageModel::body() const
{
    // With no container the page reports an empty body.
    if (!m_container)
        return QStringLiteral("empty");
    const auto overview = m_container->read(proxiesOverviewNotifierProvider);
    const auto &state = overview->state();
    // A loading state that still holds the previous group keeps showing it.
    if (overview->group())
        return QStringLiteral("group");
    if (state.isLoading())
        return QStringLiteral("loading");
    if (state.hasError())
        return QStringLiteral("error");
    return QStringLiteral("empty");
}

QString ProxiesPageModel::emptyTextKey() const
{
    // Without a container `running` is false, so the text asks the user to connect.
    const bool running = m_container && m_container->read(serviceRunningProvider);
    return running ? QStringLiteral("pages.proxies.empty") : QStringLiteral("pages.proxies.connectToSeeProxies");
}

QString ProxiesPageModel::sort() const
{
    return m_container ? m_container->read(proxiesSortNotifierProvider)->valueName() : QString();
}

QVariantList ProxiesPageModel::sortOptions() const
{
    QVariantList out;
    const Translations &t = L10n::instance()->translations();
    // The enum names are string views, so the conversion passes their length explicitly instead of
    // relying on a terminator.
    for (const auto name : EnumTraits<ProxiesSort>::names) {
        const QString n = QString::fromLatin1(name.data(), qsizetype(name.size()));
        out << QVariantMap{{QStringLiteral("name"), n},
                           {QStringLiteral("label"), present(*enumFromName<ProxiesSort>(n), t)}};
    }
    return out;
}

bool ProxiesPageModel::signalStyle() const
{
    return m_container && m_container->read(proxyPingStyleNotifierProvider)->state() == ProxyPingStyle::signal;
}

bool ProxiesPageModel::showSleeping() const
{
    // Defaults to true without a container; `toggleSleeping` writes the negation of this value.
    return !m_container || m_container->read(Preferences::showSleepingProxies)->state();
}

QStringList ProxiesPageModel::pinnedTags() const
{
    const auto &p = m_profile.profile();
    // The list is empty when there is no active profile or when it does not keep proxies on top.
    if (!p || !KeepTopProfile::keepsTop(*p))
        return {};
    return KeepTopProfile::keepTopPinned(*p);
}

void ProxiesPageModel::select(const QString &tag)
{
    if (!m_container)
        return;
    const auto overview = m_container->read(proxiesOverviewNotifierProvider);
    // The group tag comes from the current group; nothing happens while the overview holds none.
    if (const auto group = overview->group())
        overview->changeProxy(QString::fromStdString(group->tag()), tag);
}

void ProxiesPageModel::testDelay()
{
    // The fixed tag "select" goes to `urlTest`, whereas `testRow` passes the row's own tag.
    if (m_container)
        m_container->read(proxiesOverviewNotifierProvider)->urlTest(QStringLiteral("select"));
}

void ProxiesPageModel::testRow(const QString &tag)
{
    if (m_container)
        m_container->read(proxiesOverviewNotifierProvider)->urlTest(tag);
}

void ProxiesPageModel::uploadRow(const QString &tag)
{
    if (m_container)
        m_container->read(proxiesOverviewNotifierProvider)->uploadTest(tag);
}

void ProxiesPageModel::downloadRow(const QString &tag)
{
    if (m_container)
        m_container->read(proxiesOverviewNotifierProvider)->downloadTest(tag);
}

std::optional<qcore::OutboundInfo> ProxiesPageModel::outboundOf(const QString &tag) const
{
    if (!m_container)
        return std::nullopt;
    // Linear scan by tag over the current group; returns nullopt without a container, without a
    // group, or when no tag matches.
    const auto group = m_container->read(proxiesOverviewNotifierProvider)->group();
    if (!group)
        return std::nullopt;
    const std::string wanted = tag.toStdString();
    for (const auto &outbound : group->items())
        if (outbound.tag() == wanted)
            return outbound;
    return std::nullopt;
}

namespace {

QCoro::Task<void> speedTestFlow(QPointer<ProviderContainer> container)
{
    // Runs detached, so it holds the container through a QPointer rather than the page model.
    const auto overview = container->read(proxiesOverviewNotifierProvider);
    const auto group = overview->group();
    if (!group)
        co_return;
    int count = 0;
    // The dialog is given the count of items that are neither groups nor resting, and the test
    // runs only if the dialog answers true.
    for (const auto &outbound : group->items())
        count += !outbound.isgroup() && !outbound.resting();
    const auto dialogs = container->read(dialogNotifierProvider);
    const bool start = co_await dialogs->showSpeedTest(count);
    if (start)
        co_await overview->speedTestAll();
}

} // namespace

void ProxiesPageModel::speedTest()
{
    if (m_container)
        launchDetached(speedTestFlow(m_container));
}

void ProxiesPageModel::showInfo(const QString &tag)
{
    // `outboundOf` already answers nullopt without a container, so no separate check is needed
    // before `m_container` is used.
    if (const auto outbound = outboundOf(tag))
        launchDetached(m_container->read(dialogNotifierProvider)->showProxyInfo(*outbound));
}

void ProxiesPageModel::showInsecureNote(const QString &tag)
{
    if (const auto outbound = outboundOf(tag))
        launchDetached(m_container->read(dialogNotifierProvider)->showInsecureProxyNote(*outbound));
}

void ProxiesPageModel::retry()
{
    if (!m_container)
        return;
    // Subscriptions are dropped before invalidating and then re-created against the rebuilt
    // overview. `containerChanged` makes QML re-read `outbounds`, which may now come from a new
    // notifier.
    m_inputs.clear();
    m_container->invalidate(proxiesOverviewNotifierProvider);
    follow();
    emit containerChanged();
    emit changed();
}

void ProxiesPageModel::setSort(const QString &name)
{
    // An unknown name is ignored by `updateByName`.
    if (m_container)
        m_container->read(proxiesSortNotifierProvider)->updateByName(name);
}

void ProxiesPageModel::togglePingStyle()
{
    if (m_container)
        m_container->read(proxyPingStyleNotifierProvider)->toggle();
}

void ProxiesPageModel::toggleSleeping()
{
    if (m_container)
        m_container->read(Preferences::showSleepingProxies)->update(!showSleeping());
}

} // namespace wendrake

/*
 * Backs the proxy info dialog. ProxyInfoModel keeps the outbound the dialog was opened with and a
 * live copy of it, found by tag in the overview group and the main outbound list. From that copy
 * it derives the status chip, the fact rows and the ping, upload and download tiles. Setting a
 * container calls follow, which listens to the outbound notifiers and the chain options and then
 * either refreshes or just emits changed. User actions launch detached coroutines that hold
 * QPointers across awaits, and loadProxyConfig cuts one proxy's config out of the active profile.
 */
#include "features/proxy/widget/proxy_info.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/dialog/dialog_notifier.h"
#include "core/dialog/setting_dialog_logic.h"
#include "core/failure/error_presenter.h"
#include "core/localization/l10n.h"
#include "core/logger/logger.h"
#include "core/notification/in_app_notification_provider.h"
#include "features/app/router/router_notifier.h"
#include "features/common/qr_code_dialog/share_config.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/keep_top/keep_top_notifier.h"
#include "features/proxy/keep_top/keep_top_profile.h"
#include "features/proxy/model/outbound_info_card.h"
#include "features/proxy/model/single_proxy_config.h"
#include "features/proxy/overview/main_outbounds_notifier.h"
#include "features/proxy/overview/proxies_overview_notifier.h"
#include "features/proxy/widget/proxy_tile_logic.h"
#include "features/proxy/widget/speed_test_dialog.h"
#include "features/settings/data/config_options.h"

namespace wendrake {

namespace {

Logger &infoLog()
{
    return appLogger(QStringLiteral("ProxyInfoDialog"));
}

QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

// Must run after valueText, failed, stale, testing and hintKey are set, since every field it
// writes is derived from them. The accent is the error colour on failure, primary when there is no
// value, and otherwise the value's colour. For example, a stale tile showing "120" is dim with
// alpha 0.06. An empty tile that has not failed also gets 0.06, and every other tile gets 0.12.
void finishTile(SpeedTileLook &tile, const QColor &primary, const QColor &error)
{
    const bool hasValue = !tile.valueText.isEmpty();
    tile.accent = tile.failed ? error : !hasValue ? primary : tile.valueColour;
    tile.dim = tile.stale && hasValue;
    if (tile.testing)
        tile.centre = QStringLiteral("spinner");
    else if (!hasValue && tile.failed)
        tile.centre = QStringLiteral("cross");
    else if (!hasValue)
        tile.centre = tile.hintKey.isEmpty() ? QStringLiteral("dash") : QStringLiteral("hint");
    else
        tile.centre = QStringLiteral("value");
    tile.backgroundAlpha = tile.dim || (!hasValue && !tile.failed) ? 0.06 : 0.12;
}

// Flattens a tile look into the keys the view reads; the icon, label key, unit and action come
// from the caller because the look does not carry them.
QVariantMap tileMap(const SpeedTileLook &t, const QString &icon, const QString &labelKey, const QString &unit,
                    const QString &action)
{
    return {
        {QStringLiteral("icon"), icon},         {QStringLiteral("labelKey"), labelKey},
        {QStringLiteral("unit"), unit},         {QStringLiteral("valueText"), t.valueText},
        {QStringLiteral("accent"), t.accent},   {QStringLiteral("dim"), t.dim},
        {QStringLiteral("centre"), t.centre},   {QStringLiteral("hintKey"), t.hintKey},
        {QStringLiteral("testing"), t.testing}, {QStringLiteral("tappable"), t.tappable},
        {QStringLiteral("backgroundAlpha"), t.backgroundAlpha}, {QStringLiteral("action"), action},
    };
}

// Does nothing once the container is gone, so a flow that finishes after teardown shows no toast.
void showError(ProviderContainer *container, const QString &message)
{
    if (container)
        container->read(inAppNotificationControllerProvider)->showErrorToast(message);
}

} // namespace

// Searches by tag in a fixed order: first the overview group, then the main list's chain hop, then
// every main group. The first match wins. If neither source holds the tag, or both are null, the
// opened copy is returned, so the dialog keeps its last known state.
qcore::OutboundInfo liveOutbound(const qcore::OutboundGroup *overview, const qcore::OutboundGroupList *main,
                                 const qcore::OutboundInfo &opened)
{
    const std::string &tag = opened.tag();
    if (overview)
        for (const auto &item : overview->items())
            if (item.tag() == tag)
                return item;
    if (main) {
        if (main->has_chainhop() && main->chainhop().tag() == tag)
            return main->chainhop();
        for (const auto &group : main->items())
            for (const auto &item : group.items())
                if (item.tag() == tag)
                    return item;
    }
    return opened;
}

// Groups and hidden tags cannot be shared, and neither can the direct, block and dns types, which
// are compared in lower case.
bool canShareProxy(const qcore::OutboundInfo &o)
{
    if (o.isgroup() || isHiddenTag(text(o.tag())))
        return false;
    const QString type = text(o.type()).toLower();
    return type != QLatin1String("direct") && type != QLatin1String("block") && type != QLatin1String("dns");
}

QString proxyShareName(const qcore::OutboundInfo &o)
{
    // Uses the display tag, or the raw tag when the display tag is empty, and passes it through
    // baseTag.
    return baseTag(text(o.tagdisplay().empty() ? o.tag() : o.tagdisplay()));
}

// Connecting, registering and searching use the theme's primary colour and failed uses the error
// colour. Reconnecting and ready use fixed colours that differ between dark and light themes.
StatusChipLook statusChipOf(const qcore::OutboundInfo &o, bool dark, const QColor &primary, const QColor &error)
{
    switch (o.status()) {
    case qcore::CONNECTING:
        return {QStringLiteral("pages.proxies.status.connecting"), primary};
    case qcore::REGISTERING:
        return {QStringLiteral("pages.proxies.status.registering"), primary};
    case qcore::SEARCHING:
        return {QStringLiteral("pages.proxies.status.searching"), primary};
    case qcore::RECONNECTING:
        return {QStringLiteral("pages.proxies.status.reconnecting"), dark ? QColor(0xFFFF9800) : QColor(0xFFFF5722)};
    case qcore::FAILED:
        return {QStringLiteral("pages.proxies.status.failed"), error};
    default:
        // READY, and a number this client does not know, which reads as READY.
        if (OutboundInfoCard::isInvalid(o))
            return {QStringLiteral("pages.proxies.status.failed"), error};
        return {QStringLiteral("pages.proxies.status.ready"), dark ? QColor(0xFF8BC34A) : QColor(0xFF388E3C)};
    }
}

std::vector<InfoFact> infoFactsOf(const qcore::OutboundInfo &o)
{
    // Rows come in a fixed order: IP, country code, organisation, server and full tag. add drops
    // any row whose value is empty.
    std::vector<InfoFact> out;
    const auto add = [&out](const char *icon, const char *key, const QString &value) {
        if (!value.isEmpty())
            out.push_back({QString::fromLatin1(icon), QString::fromLatin1(key), value});
    };
    add("globe", "dialogs.proxyInfo.ip", text(o.ipinfo().ip()));
    add("flag", "dialogs.proxyInfo.country", text(o.ipinfo().country_code()));
    add("business", "dialogs.proxyInfo.organization", text(o.ipinfo().org()));
    QString server;
    // With host h and port 443 the row reads "h:443". A zero port shows the host alone, and an
    // empty host leaves the server row out.
    if (!o.host().empty())
        server = o.port() != 0 ? text(o.host()) + QLatin1Char(':') + QString::number(o.port()) : text(o.host());
    add("server", "dialogs.proxyInfo.server", server);
    // The full tag is listed only when it differs from the display tag.
    if (o.tag() != o.tagdisplay())
        add("tag", "dialogs.proxyInfo.fullTag", text(o.tag()));
    return out;
}

SpeedTileLook pingTileOf(int urlTestDelay, int sortDelay, bool dark, const QColor &primary, const QColor &error)
{
    SpeedTileLook t;
    // A zero URL-test delay together with a sort delay of at least 1 means there is no fresh
    // result. In that case the older sort delay is shown and marked stale.
    t.stale = urlTestDelay == 0 && sortDelay >= 1;
    const int delay = t.stale ? sortDelay : urlTestDelay;
    if (isValidDelay(delay)) {
        t.valueText = QString::number(delay);
        // There are three colour bands, split at 800 and 1500; a delay of 950 falls in the middle
        // band.
        t.valueColour = delay < 800    ? (dark ? QColor(0xFF8BC34A) : QColor(0xFF4CAF50))
                        : delay < 1500 ? (dark ? QColor(0xFFFF9800) : QColor(0xFFFF6E40))
                                       : (dark ? QColor(0xFFFF5252) : QColor(0xFFF44336));
    }
    // Only a fresh result can count as failed, so a stale sort delay never shows the cross.
    t.failed = delay >= 65000 && !t.stale;
    t.hintKey = QStringLiteral("dialogs.proxyInfo.tapToTest");
    // The ping tile is tappable for every outbound, groups included, unlike the speed tiles.
    t.tappable = true;
    finishTile(t, primary, error);
    return t;
}

SpeedTileLook speedTileOf(qint64 speed, bool cached, bool testing, bool isGroup, bool dark, const QColor &primary,
                          const QColor &error)
{
    SpeedTileLook t;
    // A positive speed gets its text and colour, a negative one marks the test failed, and zero
    // leaves the tile empty.
    if (speed > 0) {
        t.valueText = formatMbps(speed);
        t.valueColour = uploadSpeedColor(speed, dark);
    }
    t.failed = speed < 0;
    t.stale = cached;
    t.testing = testing;
    // Groups get no hint and cannot be tapped, so their empty speed tiles show a dash.
    if (!isGroup) {
        t.hintKey = QStringLiteral("dialogs.proxyInfo.tapToTest");
        t.tappable = true;
    }
    finishTile(t, primary, error);
    return t;
}

// The container is held by a QPointer because the caller may be gone by the time this resumes, and
// it is checked again after the profile lookup. Every failure before the read returns the same "no
// active profile" text.
QCoro::Task<std::expected<QString, QString>> loadProxyConfig(QPointer<ProviderContainer> container,
                                                             qcore::OutboundInfo outbound)
{
    if (!container)
        co_return std::unexpected(QStringLiteral("no active profile"));
    const ProviderResult<std::optional<ProfileEntity>> active = co_await container->future(activeProfileProvider);
    if (!container || !active || !*active)
        co_return std::unexpected(QStringLiteral("no active profile"));
    const QString id = (*active)->id();
    const ProviderResult<ProfileRepositoryHandle> handle = co_await container->future(profileRepositoryProvider);
    if (!handle)
        co_return std::unexpected(QStringLiteral("no active profile"));
    const std::shared_ptr<ProfileRepository> repository = handle->repository;
    const QString tag = text(outbound.tag());
    const QString host = text(outbound.host());
    const quint32 port = outbound.port();

    // A failed read or generation only leads to the next source.
    const ProfileResult<QString> raw = co_await repository->getRawConfig(id);
    ProxyConfigSource fromRaw;
    if (raw)
        fromRaw.raw = *raw;
    if (const auto cut = singleProxyConfig(tag, host, port, fromRaw))
        co_return *cut;
    const ProfileResult<QString> generated = co_await repository->generateConfig(id);
    ProxyConfigSource fromGenerated;
    if (generated)
        fromGenerated.generated = *generated;
    if (const auto cut = singleProxyConfig(tag, host, port, fromGenerated))
        co_return *cut;
    // Reached when neither source contains the proxy; the message names its tag.
    co_return std::unexpected(QStringLiteral("proxy [%1] not found in the profile").arg(tag));
}

ProxyInfoModel::ProxyInfoModel(QObject *parent) : QObject(parent)
{
    // Forwarding profile changes makes the view reread pinned and showKeepLoaded.
    connect(&m_profile, &ActiveProfileWatch::changed, this, &ProxyInfoModel::changed);
}

void ProxyInfoModel::setContainer(QObject *container)
{
    // An object that is not a container counts as null. Setting the same container again returns
    // early, so the listeners are not rebuilt.
    auto *typed = qobject_cast<ProviderContainer *>(container);
    if (typed == m_container)
        return;
    m_container = typed;
    follow();
    emit inputsChanged();
}

void ProxyInfoModel::setOpened(const QString &base64)
{
    m_openedText = base64;
    // The opened outbound arrives as base64 of its serialized message. Clear runs before parsing
    // so that no field of the previous outbound survives.
    const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    m_opened.Clear();
    m_opened.ParseFromArray(bytes.constData(), int(bytes.size()));
    // Clearing the stored bytes makes the next refresh always store and emit, even if the new live
    // copy serializes the same as the old one.
    m_liveBytes.clear();
    refresh();
    emit inputsChanged();
}

void ProxyInfoModel::setDark(bool dark)
{
    // Theme inputs affect only the derived looks, so the theme setters emit changed without
    // searching for the outbound again.
    m_dark = dark;
    emit inputsChanged();
    emit changed();
}

void ProxyInfoModel::setPrimary(const QColor &c)
{
    m_primary = c;
    emit inputsChanged();
    emit changed();
}

void ProxyInfoModel::setError(const QColor &c)
{
    m_error = c;
    emit inputsChanged();
    emit changed();
}

void ProxyInfoModel::follow()
{
    // Clearing the handles drops the old container's listeners. The profile watch follows the new
    // container even when that container is null.
    m_inputs.clear();
    m_profile.setContainer(m_container);
    if (!m_container)
        return;
    // Notifier updates can move the outbound, so they re-run refresh. Option updates only change
    // psiphonHop and the region, so they just emit changed.
    const auto again = [this](const auto &, const auto &) { refresh(); };
    const auto look = [this](const auto &, const auto &) { emit changed(); };
    // Watching the page's group keeps it alive while the dialog is open.
    m_inputs.push_back(m_container->listen(proxiesOverviewNotifierProvider, again));
    m_inputs.push_back(m_container->listen(mainOutboundsNotifierProvider, again));
    m_inputs.push_back(m_container->listen(ConfigOptions::chainStatus, look));
    m_inputs.push_back(m_container->listen(ConfigOptions::unblockerMode, look));
    m_inputs.push_back(m_container->listen(ConfigOptions::extraSecurityMode, look));
    m_inputs.push_back(m_container->listen(ConfigOptions::unblockerPsiphonRegion, look));
    m_inputs.push_back(m_container->listen(ConfigOptions::extraSecurityPsiphonRegion, look));
    // Refreshes at once so the live copy matches the new container before any notification
    // arrives.
    refresh();
}

void ProxyInfoModel::refresh()
{
    // The shared pointer keeps the group alive while liveOutbound reads it.
    std::shared_ptr<const qcore::OutboundGroup> group;
    const qcore::OutboundGroupList *main = nullptr;
    // Holding the notifier keeps its state, and with it the main pointer, valid during the search.
    std::shared_ptr<MainOutboundsNotifier> mainNotifier;
    if (m_container) {
        group = m_container->read(proxiesOverviewNotifierProvider)->group();
        mainNotifier = m_container->read(mainOutboundsNotifierProvider);
        // main stays null when the notifier holds no value yet, and the search then skips the main
        // list.
        if (mainNotifier->state().value())
            main = &*mainNotifier->state().value();
    }
    // With no container both sources are null, so the opened outbound itself becomes the live
    // copy.
    qcore::OutboundInfo next = liveOutbound(group.get(), main, m_opened);
    std::string bytes = next.SerializeAsString();
    // Only a change of this outbound reaches the view.
    if (bytes == m_liveBytes && !m_liveBytes.empty())
        return;
    m_live = std::move(next);
    m_liveBytes = std::move(bytes);
    emit changed();
}

QString ProxyInfoModel::typeText() const
{
    return OutboundInfoCard::typeWithoutStatus(m_live);
}

QString ProxyInfoModel::statusKey() const
{
    // The key and the colour are each recomputed from the live outbound and the current theme
    // colours.
    return statusChipOf(m_live, m_dark, m_primary, m_error).textKey;
}

QColor ProxyInfoModel::statusColour() const
{
    return statusChipOf(m_live, m_dark, m_primary, m_error).colour;
}

bool ProxyInfoModel::notSecure() const
{
    return OutboundInfoSecurity::isNotSecure(m_live);
}

QVariantList ProxyInfoModel::facts() const
{
    QVariantList out;
    for (const InfoFact &f : infoFactsOf(m_live))
        out << QVariantMap{{QStringLiteral("icon"), f.icon},
                           {QStringLiteral("labelKey"), f.labelKey},
                           {QStringLiteral("value"), f.value}};
    return out;
}

QVariantList ProxyInfoModel::tiles() const
{
    const auto &o = m_live;
    // The order is ping, upload, download; the action string tells the view which test a tap
    // starts.
    return {
        tileMap(pingTileOf(o.urltestdelay(), o.sortdelay(), m_dark, m_primary, m_error), QStringLiteral("timer"),
                QStringLiteral("dialogs.proxyInfo.ping"), QStringLiteral("ms"), QStringLiteral("ping")),
        tileMap(speedTileOf(o.uploadspeed(), o.uploadspeedcached(), o.uploadtesting(), o.isgroup(), m_dark, m_primary,
                            m_error),
                QStringLiteral("arrowUp"), QStringLiteral("dialogs.proxyInfo.upload"), QStringLiteral("Mbps"),
                QStringLiteral("upload")),
        tileMap(speedTileOf(o.downloadspeed(), o.downloadspeedcached(), o.downloadtesting(), o.isgroup(), m_dark,
                            m_primary, m_error),
                QStringLiteral("arrowDown"), QStringLiteral("dialogs.proxyInfo.download"), QStringLiteral("Mbps"),
                QStringLiteral("download")),
    };
}

// Returns the chain status only when chaining is on, the mode for that status is psiphon, and the
// live outbound is the main list's chain hop. The unblocker status reads the unblocker mode, and
// any other non-off status reads the extra-security mode.
std::optional<ChainStatus> ProxyInfoModel::psiphonHop() const
{
    if (!m_container)
        return std::nullopt;
    const ChainStatus status = m_container->read(ConfigOptions::chainStatus)->state();
    if (status == ChainStatus::off)
        return std::nullopt;
    const ChainMode mode = status == ChainStatus::unblocker ? m_container->read(ConfigOptions::unblockerMode)->state()
                                                            : m_container->read(ConfigOptions::extraSecurityMode)->state();
    if (mode != ChainMode::psiphon)
        return std::nullopt;
    const auto &main = m_container->read(mainOutboundsNotifierProvider)->state().value();
    if (!main || !main->has_chainhop() || main->chainhop().tag() != m_live.tag())
        return std::nullopt;
    return status;
}

bool ProxyInfoModel::showPsiphon() const
{
    return psiphonHop().has_value();
}

QString ProxyInfoModel::psiphonRegion() const
{
    const auto hop = psiphonHop();
    if (!hop)
        return {};
    // The region option follows the same status as the mode check in psiphonHop.
    const auto &option =
        *hop == ChainStatus::unblocker ? ConfigOptions::unblockerPsiphonRegion : ConfigOptions::extraSecurityPsiphonRegion;
    return present(m_container->read(option)->state(), L10n::instance()->translations());
}

QString ProxyInfoModel::psiphonFlag() const
{
    // The flag code is derived from the presented region title; a title with no country code gives
    // an empty string.
    return countryCodeOfTitle(psiphonRegion()).value_or(QString());
}

bool ProxyInfoModel::showKeepLoaded() const
{
    // Offered only for shareable outbounds in a profile that keeps its top proxies.
    return canShare() && m_profile.profile() && KeepTopProfile::keepsTop(*m_profile.profile());
}

bool ProxyInfoModel::pinned() const
{
    // False when there is no active profile.
    return m_profile.profile() && KeepTopProfile::keepTopPinned(*m_profile.profile()).contains(tag());
}

void ProxyInfoModel::testPing()
{
    launchDetached(pingFlow());
}

void ProxyInfoModel::testUpload()
{
    // Not started for groups, or while the live copy already shows an upload test running.
    if (m_container && !m_live.isgroup() && !m_live.uploadtesting())
        launchDetached(m_container->read(proxiesOverviewNotifierProvider)->uploadTest(tag()));
}

void ProxyInfoModel::testDownload()
{
    if (m_container && !m_live.isgroup() && !m_live.downloadtesting())
        launchDetached(m_container->read(proxiesOverviewNotifierProvider)->downloadTest(tag()));
}

void ProxyInfoModel::chooseSize()
{
    if (m_container)
        launchDetached(chooseUploadTestSize(*m_container));
}

bool ProxyInfoModel::copyFailure()
{
    // Returns false without a toast when copying fails; the toast also needs a container.
    if (!copyTextToClipboard(failure()))
        return false;
    if (m_container)
        m_container->read(inAppNotificationControllerProvider)
            ->showSuccessToast(L10n::instance()->translations().common.msg.export_.clipboard.success());
    return true;
}

void ProxyInfoModel::setPinned(bool pinned)
{
    launchDetached(pinFlow(pinned));
}

void ProxyInfoModel::pickPsiphonRegion()
{
    launchDetached(psiphonFlow());
}

void ProxyInfoModel::share()
{
    if (!m_container || !canShare())
        return;
    const Translations &t = L10n::instance()->translations();
    // The loader captures a QPointer and a copy of the live outbound, so it does not read this
    // model when the share dialog calls it.
    DeferredText::Load loader = [container = QPointer<ProviderContainer>(m_container), outbound = m_live] {
        return loadProxyConfig(container, outbound);
    };
    launchDetached(m_container->read(dialogNotifierProvider)
                       ->showShareProxy(proxyShareName(m_live), t.pages.proxies.single.shareTitle(),
                                        t.pages.proxies.single.configHint(), loader));
}

void ProxyInfoModel::edit()
{
    launchDetached(editFlow());
}

QCoro::Task<void> ProxyInfoModel::pingFlow()
{
    // The tag is taken before the await, so the log names the proxy that was tested even if the
    // live outbound changes in the meantime.
    QPointer<ProviderContainer> container = m_container;
    if (!container)
        co_return;
    const QString tested = tag();
    // A test that throws is reported here: it must not reach the uncaught-error handler.
    try {
        const auto overview = container->read(proxiesOverviewNotifierProvider);
        co_await overview->urlTest(tested);
    } catch (...) {
        const Error error(std::current_exception());
        infoLog().logError(Level::WARNING, QStringLiteral("delay test of [%1] failed").arg(tested), error);
        showError(container, ErrorPresenter::presentShortError(L10n::instance()->translations(), error));
    }
}

QCoro::Task<void> ProxyInfoModel::pinFlow(bool pinned)
{
    // The profile and tag are copied before the await because both can change while it runs. self
    // is checked afterwards because the model may be destroyed by then.
    QPointer<ProxyInfoModel> self(this);
    QPointer<ProviderContainer> container = m_container;
    const std::optional<ProfileEntity> profile = m_profile.profile();
    // m_pinBusy turns away any second pin request until this one ends, and changed lets the view
    // show the busy state.
    if (!container || !profile || m_pinBusy)
        co_return;
    const QString pinnedTag = tag();
    m_pinBusy = true;
    emit changed();
    try {
        const auto keepTop = container->read(keepTopNotifierProvider);
        co_await keepTop->setPinned(*profile, pinnedTag, pinned);
    } catch (...) {
        const Error error(std::current_exception());
        infoLog().logError(Level::WARNING, QStringLiteral("pinning proxy [%1] failed").arg(pinnedTag), error);
        showError(container, ErrorPresenter::presentShortError(L10n::instance()->translations(), error));
    }
    if (!self)
        co_return;
    // The flag is cleared on both success and failure, since the catch does not return.
    m_pinBusy = false;
    emit changed();
}

QCoro::Task<void> ProxyInfoModel::psiphonFlow()
{
    QPointer<ProviderContainer> container = m_container;
    const auto hop = psiphonHop();
    if (!container || !hop)
        co_return;
    const auto &option =
        *hop == ChainStatus::unblocker ? ConfigOptions::unblockerPsiphonRegion : ConfigOptions::extraSecurityPsiphonRegion;
    const auto notifier = container->read(option);
    // The picker offers every region and receives the current one; the reset callback resets the
    // option directly, outside this flow.
    const PsiphonRegion current = notifier->state();
    const auto values = enumValues<PsiphonRegion>();
    std::vector<PsiphonRegion> options(values.begin(), values.end());
    std::function<QString(const PsiphonRegion &)> label = [](const PsiphonRegion &r) {
        return present(r, L10n::instance()->translations());
    };
    std::function<void()> onReset = [notifier] { launchDetached(notifier->reset()); };
    SettingPickerOptions<PsiphonRegion> extra;
    extra.showFlag = true;
    const QString title = L10n::instance()->translations().pages.settings.chain.psiphon.selectServerRegion();
    const auto dialogs = container->read(dialogNotifierProvider);
    const std::optional<PsiphonRegion> picked =
        co_await dialogs->showSettingPicker<PsiphonRegion>(title, options, current, label, onReset, extra);
    // Cancelling gives no value, and picking the current region writes nothing.
    if (picked && *picked != current)
        co_await notifier->update(*picked);
}

QCoro::Task<void> ProxyInfoModel::editFlow()
{
    QPointer<ProxyInfoModel> self(this);
    QPointer<ProviderContainer> container = m_container;
    if (!container || !canShare())
        co_return;
    // Taken before anything is awaited: the dialog may be gone when the copy is done.
    const auto router = container->read(routerNotifierProvider);
    const auto toasts = container->read(inAppNotificationControllerProvider);
    const auto dialogs = container->read(dialogNotifierProvider);
    const qcore::OutboundInfo outbound = m_live;
    const QString name = proxyShareName(outbound);
    const QString tagText = tag();
    const Translations &t = L10n::instance()->translations();
    const QString title = t.pages.proxies.single.editTitle();
    const QString message = t.pages.proxies.single.editMsg(name);
    const QString icon = QStringLiteral("edit");
    const QString confirm = t.pages.proxies.single.editConfirm();
    // Nothing is loaded or written until the user confirms.
    const bool confirmed = co_await dialogs->showConfirmation(title, message, icon, confirm);
    if (!confirmed || !container)
        co_return;

    // made starts as an error and is set only after addLocal succeeds. Since the catch returns,
    // *made below always holds the new entry's id.
    std::expected<QString, QString> made = std::unexpected(QString());
    try {
        const std::expected<QString, QString> config = co_await loadProxyConfig(container, outbound);
        // Each failure is thrown so that the single catch logs it and shows one failure toast.
        if (!config)
            throw std::runtime_error(config.error().toStdString());
        const ProviderResult<ProfileRepositoryHandle> handle = co_await container->future(profileRepositoryProvider);
        if (!handle)
            throw std::runtime_error("the profile store is not ready");
        UserOverride userOverride;
        userOverride.name = name;
        const ProfileResult<QString> added = co_await handle->repository->addLocal(*config, userOverride);
        if (!added)
            throw std::runtime_error(added.error().toString().toStdString());
        made = *added;
    } catch (...) {
        const Error error(std::current_exception());
        infoLog().logError(Level::WARNING, QStringLiteral("copying proxy [%1] to a profile failed").arg(tagText), error);
        toasts->showErrorToast(L10n::instance()->translations().pages.proxies.single.failed());
        co_return;
    }
    // Only the close request needs the model; the toast and the navigation use the handles read
    // before the confirmation.
    if (self)
        emit self->closeRequested();
    toasts->showSuccessToast(L10n::instance()->translations().pages.proxies.single.savedAsProfile(name));
    router->goNamed(QStringLiteral("profileDetails"), {{QStringLiteral("id"), *made}});
}

} // namespace wendrake

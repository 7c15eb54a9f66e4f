/*
 * Turns the connection look, the active proxy, the active profile and traffic stats into the
 * status card's texts. `statusCardOf` is a pure mapping from a `StatusCardInput` snapshot to a
 * `StatusCardView`. `StatusCardModel::refresh` gathers that snapshot from the container and emits
 * `changed` only when the view differs. Profile and stats are watched whenever a container is set,
 * but the proxy card and the active proxy are watched only while the look is live. `followLive`
 * must therefore run before `refresh`, which reads the proxy only when those live watches exist.
 */
#include "status_card_model.h"

#include "core/localization/l10n.h"
#include "core/router/named_navigation.h"
#include "core/utils/ip_utils.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/active/active_proxy_notifier.h"
#include "features/proxy/keep_top/country_names.h"
#include "features/stats/stats_notifier.h"
#include "utils/byte_formatter.h"

namespace wendrake {

namespace {

QString cardText(const char *key)
{
    return L10n::instance()->text(QString::fromLatin1(key));
}

QString protoText(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

StatusCardView statusCardOf(const StatusCardInput &input)
{
    StatusCardView view;
    view.live = TovrelLookX::isLive(input.look);
    // While not live there is no server, even if a card was passed in.
    const qcore::OutboundInfo *server = view.live && input.card ? &input.card->server : nullptr;
    view.hasExit = server && OutboundInfoCard::hasIp(*server);
    const QString code = view.hasExit ? protoText(server->ipinfo().country_code()) : QString();
    view.countryCode = code;

    // The title takes the first of these: the country name for the exit's code (upper-cased, so
    // "de" is looked up as "DE", and falling back to the code itself when there is no name), then
    // the server's name, then the profile name, then the generic location text.
    if (!code.isEmpty())
        view.title = countryName(code.toUpper()).value_or(code);
    else if (server)
        view.title = OutboundInfoCard::name(*server);
    else if (input.profileName)
        view.title = *input.profileName;
    else
        view.title = cardText("pages.home.location");

    if (!view.live)
        view.subtitle = cardText("pages.home.notConnected");
    else if (view.hasExit)
        view.subtitle = obscureIp(protoText(server->ipinfo().ip())) + QStringLiteral(" · ") +
                        cardText("pages.home.secureChannel");
    else
        view.subtitle = cardText("pages.proxies.checkingIp");

    view.down = QStringLiteral("↓ ") + ByteFormatter::speed(static_cast<double>(input.downlink));
    view.up = QStringLiteral("↑ ") + ByteFormatter::speed(static_cast<double>(input.uplink));
    // The pill appears only while live and for delays from 1 to 64999; a delay of 0 (no active
    // proxy) or 65000 and above shows no pill.
    view.pill = view.live && input.delay >= 1 && input.delay < 65000;
    view.pillText = view.pill ? QString::number(input.delay) + QStringLiteral(" ms") : QString();
    return view;
}

StatusCardModel::StatusCardModel(QObject *parent) : QObject(parent)
{
    // When the language changes the texts are rebuilt, but `changed` fires only if a text actually
    // differs.
    QObject::connect(L10n::instance(), &L10n::changed, this, &StatusCardModel::refresh);
    // The first view is built without a container, so the card has its not-connected texts at
    // once.
    refresh();
}

StatusCardModel::~StatusCardModel() = default;

QObject *StatusCardModel::container() const
{
    return m_container.data();
}

void StatusCardModel::setContainer(QObject *container)
{
    auto *typed = qobject_cast<ProviderContainer *>(container);
    if (typed == m_container)
        return;
    m_container = typed;
    m_watches.clear();
    // The live watches belong to the old container; `followLive` below creates them again for the
    // new one if the look is live.
    m_liveWatches.clear();
    if (m_container) {
        const auto again = [this](const auto &) { refresh(); };
        m_watches.push_back(m_container->watch(activeProfileProvider, this, again));
        m_watches.push_back(m_container->watch(statsNotifierProvider, this, again));
    }
    followLive();
    refresh();
    emit containerChanged();
}

void StatusCardModel::setLookName(const QString &name)
{
    // The names are tried in enum order from the first value through `failed`; an unknown name
    // leaves the look unchanged.
    for (int i = 0; i <= static_cast<int>(TovrelLook::failed); ++i)
        if (tovrelLookName(static_cast<TovrelLook>(i)) == name) {
            setLook(static_cast<TovrelLook>(i));
            return;
        }
}

void StatusCardModel::setLook(TovrelLook look)
{
    if (look == m_look)
        return;
    m_look = look;
    followLive();
    refresh();
    // This is emitted even when `refresh` found an equal view, because the `look` property itself
    // is notified through `changed`.
    emit changed();
}

void StatusCardModel::followLive()
{
    const bool live = TovrelLookX::isLive(m_look);
    if (!live || !m_container) {
        m_liveWatches.clear();
        return;
    }
    // If the live watches are already in place, they are kept rather than added twice.
    if (!m_liveWatches.empty())
        return;
    const auto again = [this](const auto &) { refresh(); };
    m_liveWatches.push_back(m_container->watch(activeProxyCardProvider, this, again));
    m_liveWatches.push_back(m_container->watch(activeProxyNotifierProvider, this, again));
}

void StatusCardModel::refresh()
{
    StatusCardInput input;
    input.look = m_look;
    if (m_container) {
        // The card and delay are read only while the active proxy is followed; otherwise they stay
        // empty and 0.
        if (!m_liveWatches.empty()) {
            input.card = m_container->read(activeProxyCardProvider)->state();
            if (const auto &active = m_container->read(activeProxyNotifierProvider)->state().value())
                input.delay = active->urltestdelay();
        }
        // The loaded value holds an optional profile; a name is taken only when a profile is
        // active.
        if (const auto profile = m_container->read(activeProfileProvider).value(); profile && *profile)
            input.profileName = (*profile)->name();
        if (const auto stats = m_container->read(statsNotifierProvider).value()) {
            input.downlink = stats->downlink();
            input.uplink = stats->uplink();
        }
    }
    const StatusCardView next = statusCardOf(input);
    // An equal view skips the signal, so a stats update that changes no text causes no QML update.
    if (next == m_view)
        return;
    m_view = next;
    emit changed();
}

void StatusCardModel::tap()
{
    // The decision uses the cached view's `live` flag, the same state the card currently shows.
    if (!m_view.live || !m_container)
        return;
    m_container->read(namedNavigationProvider)(QStringLiteral("proxies"));
}

} // namespace wendrake

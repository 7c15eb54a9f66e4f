/*
 * Defines the two program-lifetime providers behind the proxies page's sort order and ping style,
 * each stored in shared preferences as an enum name. `entryByName` builds a preference entry that
 * parses stored text by enum name and writes values back through `enumName`. Both notifiers change
 * their state and emit `stateChanged` synchronously, then return a task that carries out the
 * write.
 */
#include "features/proxy/overview/proxies_preferences.h"

#include "core/preferences/preferences_store.h"

namespace wendrake {

namespace {

template <NamedEnum E> PreferencesEntry<E, QString> entryByName(Ref &ref, const QString &key, E defaultValue)
{
    // Throws `std::logic_error` if the shared store has no value yet. Stored text that names no
    // enum member becomes an `unexpected` error carrying the text.
    const auto store = ref.watch(sharedPreferencesProvider);
    if (!store.hasValue())
        throw std::logic_error("preference [" + key.toStdString() + "] read before the store was opened");
    return PreferencesEntry<E, QString>(
        *store.value(), key, defaultValue,
        [](const QString &text) -> std::expected<E, QString> {
            if (auto value = enumFromName<E>(text))
                return *value;
            return std::unexpected(QStringLiteral("unknown value [%1]").arg(text));
        },
        [](const E &value) { return enumName(value); });
}

} // namespace

ProxiesSortNotifier::ProxiesSortNotifier(PreferencesEntry<ProxiesSort, QString> entry)
    : m_entry(std::move(entry)), m_state(m_entry.read())
{
    // The initial state is read once here; later changes come only through `update`.
    loggy().info(QStringLiteral("sort proxies by: [%1]").arg(enumName(m_state)));
}

QCoro::Task<void> ProxiesSortNotifier::update(ProxiesSort sort)
{
    // Equal values emit nothing, but the value is written again anyway.
    if (m_state != sort) {
        m_state = sort;
        emit stateChanged();
    }
    // The write runs in a capture-less coroutine that takes the entry and value as by-value
    // parameters. It therefore does not refer to this notifier once started, and the state has
    // already changed whether or not the write succeeds.
    return [](PreferencesEntry<ProxiesSort, QString> entry, ProxiesSort value) -> QCoro::Task<void> {
        co_await entry.write(value);
    }(m_entry, sort);
}

void ProxiesSortNotifier::updateByName(const QString &name)
{
    if (const auto sort = enumFromName<ProxiesSort>(name))
        update(*sort);
}

ProxyPingStyleNotifier::ProxyPingStyleNotifier(PreferencesEntry<ProxyPingStyle, QString> entry)
    : m_entry(std::move(entry)), m_state(m_entry.read())
{
}

QCoro::Task<void> ProxyPingStyleNotifier::update(ProxyPingStyle style)
{
    if (m_state != style) {
        m_state = style;
        emit stateChanged();
    }
    return [](PreferencesEntry<ProxyPingStyle, QString> entry, ProxyPingStyle value) -> QCoro::Task<void> {
        co_await entry.write(value);
    }(m_entry, style);
}

QCoro::Task<void> ProxyPingStyleNotifier::toggle()
{
    // Switches number to signal; any other current style goes to number.
    return update(m_state == ProxyPingStyle::number ? ProxyPingStyle::signal : ProxyPingStyle::number);
}

// Stored under "proxies_sort_mode", defaulting to delay; the ping style below uses
// "proxies_ping_style", defaulting to number.
const Provider<std::shared_ptr<ProxiesSortNotifier>> proxiesSortNotifierProvider(
    QStringLiteral("proxiesSortNotifierProvider"), Lifetime::keepAlive, [](Ref &ref) {
        return makeNotifier<ProxiesSortNotifier>(
            entryByName(ref, QStringLiteral("proxies_sort_mode"), ProxiesSort::delay));
    });

const Provider<std::shared_ptr<ProxyPingStyleNotifier>> proxyPingStyleNotifierProvider(
    QStringLiteral("proxyPingStyleNotifierProvider"), Lifetime::keepAlive, [](Ref &ref) {
        return makeNotifier<ProxyPingStyleNotifier>(
            entryByName(ref, QStringLiteral("proxies_ping_style"), ProxyPingStyle::number));
    });

} // namespace wendrake

/*
 * Backs the QML keep-top views: a watcher of the active profile, the app-bar button, the
 * proxies-page card, the dialog and the region menu. ActiveProfileWatch follows the active profile
 * and, for each profile id, its proxy count, and emits changed. On every such signal the button
 * and the card recompute their whole state. The card also reads the shown group from an
 * OutboundListModel and sends its commands through apply, which holds busy for the duration and
 * lowers it even on failure. Region edits collect in m_pending while the menu is open and are
 * stored when it closes.
 */
#include "features/proxy/keep_top/keep_top_views.h"

#include "core/localization/l10n.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/keep_top/country_names.h"
#include "features/proxy/keep_top/keep_top_choices.h"
#include "features/proxy/keep_top/keep_top_notifier.h"
#include "features/proxy/keep_top/keep_top_profile.h"
#include "features/proxy/keep_top/profile_proxies.h"
#include "features/proxy/overview/proxies_overview_notifier.h"

#include <QColor>

#include <stdexcept>

namespace wendrake {

using namespace std::chrono_literals;

namespace {

// The stored country filter; empty when there is no override or no countries.
QStringList storedCountries(const ProfileEntity &profile)
{
    const auto o = profile.userOverride();
    return o && o->keepTopCountries ? *o->keepTopCountries : QStringList();
}

// Pointers into the group's items, used within the same update. No source or no group gives an
// empty list.
std::vector<const qcore::OutboundInfo *> outboundsOf(const OutboundListModel *source)
{
    std::vector<const qcore::OutboundInfo *> out;
    if (source && source->group()) {
        out.reserve(size_t(source->group()->items_size()));
        for (const auto &o : source->group()->items())
            out.push_back(&o);
    }
    return out;
}

} // namespace

// ---- ActiveProfileWatch

void ActiveProfileWatch::setContainer(ProviderContainer *container)
{
    m_container = container;
    // Dropping both subscriptions and the remembered id means the count is subscribed again even
    // when the new container has the same active profile.
    m_profileSub = {};
    m_countSub = {};
    m_countOf.clear();
    // Without a container the watch empties and still emits, so listeners clear their state.
    if (!container) {
        m_profile.reset();
        m_total = 0;
        emit changed();
        return;
    }
    // onProfile also runs at once, filling the state from the current value.
    m_profileSub = container->listen(activeProfileProvider, [this](const auto &, const auto &) { onProfile(); });
    onProfile();
}

void ActiveProfileWatch::onProfile()
{
    if (!m_container)
        return;
    const auto value = m_container->read(activeProfileProvider).value();
    // An absent value and an absent profile both leave m_profile empty.
    m_profile = value ? *value : std::nullopt;
    const QString id = m_profile ? m_profile->id() : QString();
    // The count subscription is replaced only when the profile id changes. The total resets to 0,
    // and onCount then reads the new profile's current count.
    if (id != m_countOf) {
        m_countOf = id;
        m_countSub = {};
        m_total = 0;
        if (!id.isEmpty())
            m_countSub = m_container->listen(profileProxyCountProvider(id), [this](const auto &, const auto &) { onCount(); });
    }
    onCount();
}

void ActiveProfileWatch::onCount()
{
    // With no profile id the total is 0. This emits even when the total is unchanged, so a new
    // profile is always announced through this path.
    m_total = m_container && !m_countOf.isEmpty() ? proxyCountOrZero(m_container->read(profileProxyCountProvider(m_countOf)))
                                                  : 0;
    emit changed();
}

// ---- KeepTopActionState

KeepTopActionState::KeepTopActionState(QObject *parent) : QObject(parent)
{
    // Every change of the watch recomputes the button's look.
    connect(&m_watch, &ActiveProfileWatch::changed, this, &KeepTopActionState::update);
}

void KeepTopActionState::setContainer(QObject *container)
{
    // An object that is not a ProviderContainer becomes null, which empties the watch.
    m_container = qobject_cast<ProviderContainer *>(container);
    m_watch.setContainer(m_container);
    emit containerChanged();
}

void KeepTopActionState::update()
{
    const auto &p = m_watch.profile();
    const int total = m_watch.total();
    // Without an active profile the look is default-constructed.
    m_look = p ? keepTopActionLook(true, !KeepTopProfile::keepTags(*p).isEmpty(), KeepTopProfile::keepTop(*p), total,
                                   KeepTopProfile::offersKeepTop(*p, total))
               : KeepTopActionLook{};
    emit changed();
}

void KeepTopActionState::choose()
{
    if (!m_container || !m_watch.profile())
        return;
    // Passes the watched total to the dialog as its proxy count.
    m_container->read(keepTopNotifierProvider)->choose(*m_watch.profile(), m_watch.total());
}

// ---- KeepTopFooterState

KeepTopFooterState::KeepTopFooterState(QObject *parent) : QObject(parent)
{
    connect(&m_watch, &ActiveProfileWatch::changed, this, &KeepTopFooterState::update);
    // A re-test snapshot is cleared 120 s after it is set, so waiting drops to 0 if the results
    // never arrive.
    m_forget.setSingleShot(true);
    m_forget.setInterval(120s);
    connect(&m_forget, &QTimer::timeout, this, [this] { setSnapshot({}); });
}

void KeepTopFooterState::setContainer(QObject *container)
{
    m_container = qobject_cast<ProviderContainer *>(container);
    m_watch.setContainer(m_container);
    emit containerChanged();
}

void KeepTopFooterState::setAwake(int awake)
{
    // Setting the same value emits nothing and skips the recompute.
    if (awake == m_awake)
        return;
    m_awake = awake;
    emit inputsChanged();
    update();
}

void KeepTopFooterState::setSource(OutboundListModel *source)
{
    if (source == m_source)
        return;
    // Drops every connection from the old model to this object before following the new one, so a
    // replaced model no longer triggers update.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source)
        connect(m_source, &OutboundListModel::groupChanged, this, &KeepTopFooterState::update);
    emit inputsChanged();
    update();
}

void KeepTopFooterState::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit inputsChanged();
    emit changed();
}

void KeepTopFooterState::update()
{
    const auto &p = m_watch.profile();
    // Without a profile only m_values resets; m_keep, m_failing and m_answering keep their last
    // numbers.
    if (!p) {
        m_values = {};
        emit changed();
        return;
    }
    const auto outbounds = outboundsOf(m_source);
    KeepTopFooterInput in;
    in.total = m_watch.total();
    in.keep = KeepTopProfile::keepTop(*p);
    in.hasKeepTags = !KeepTopProfile::keepTags(*p).isEmpty();
    in.countries = storedCountries(*p);
    in.awake = m_awake;
    in.picking = m_source && m_source->keepTopPicking();
    // Failing and answering come from the shown group. fasterOutside is measured against the
    // stored countries, not the pending ones.
    std::tie(in.failing, in.answering) = testedCounts(outbounds);
    in.fasterOutside = fasterOutsideRegions(outbounds, in.countries);
    in.offersKeepTop = KeepTopProfile::offersKeepTop(*p, in.total);
    // The tallies are kept apart from m_values because the getters and the share bars read them
    // directly.
    m_keep = in.keep;
    m_failing = in.failing;
    m_answering = in.answering;
    m_values = keepTopFooterValues(in);
    emit changed();
}

QString KeepTopFooterState::modeText() const
{
    const Translations &t = L10n::instance()->translations();
    const QString &mode = m_values.mode;
    // Each mode string selects a translation. Any other mode, including an empty one, falls
    // through to dialogs.keepTop.everyOne.
    if (mode == QLatin1String("chosen"))
        return t.text(QStringLiteral("pages.proxies.keepTop.modeChosen"));
    if (mode == QLatin1String("short"))
        return t.text(QStringLiteral("pages.proxies.keepTop.onlyAnswer"),
                      {{QStringLiteral("keep"), m_values.target}, {QStringLiteral("n"), m_awake}});
    if (mode == QLatin1String("top"))
        return t.text(QStringLiteral("pages.proxies.keepTop.modeTop"), {{QStringLiteral("keep"), m_values.target}});
    if (mode == QLatin1String("working"))
        return t.text(QStringLiteral("pages.proxies.keepTop.modeWorking"));
    return t.text(QStringLiteral("dialogs.keepTop.everyOne"));
}

QColor KeepTopFooterState::amber() const
{
    return m_dark ? QColor(0xFFFFB74D) : QColor(0xFFB45309);
}

QColor KeepTopFooterState::green() const
{
    return m_dark ? QColor(0xFF81C784) : QColor(0xFF2E7D32);
}

qreal KeepTopFooterState::runningShare() const
{
    // Every share is taken against the watched total through runBarShare.
    return runBarShare(m_values.running, total());
}

qreal KeepTopFooterState::topShare() const
{
    return runBarShare(barTop(), total());
}

qreal KeepTopFooterState::testedShare() const
{
    return runBarShare(m_failing + m_answering, total());
}

qreal KeepTopFooterState::answeringShare() const
{
    return runBarShare(m_answering, total());
}

int KeepTopFooterState::waiting() const
{
    // Counts the group items whose test time still equals the snapshot's, meaning they have not
    // been re-tested since retest began. For example, snapshot {a:100, b:100} with b now at 130
    // leaves 1 waiting.
    if (m_snapshot.isEmpty() || !m_source || !m_source->group())
        return 0;
    int left = 0;
    for (const auto &o : m_source->group()->items()) {
        const auto it = m_snapshot.constFind(QString::fromStdString(o.tag()));
        if (it != m_snapshot.constEnd() && *it == o.urltesttime().seconds())
            ++left;
    }
    return left;
}

QVariantList KeepTopFooterState::countChoices() const
{
    QVariantList out;
    // The choices come from keepTopChoices for the total and the stored keep.
    for (const int n : keepTopChoices(total(), m_keep))
        out << n;
    return out;
}

QStringList KeepTopFooterState::selection() const
{
    // A pending region edit hides the stored countries until setRegions clears it.
    if (m_pending)
        return *m_pending;
    return m_watch.profile() ? storedCountries(*m_watch.profile()) : QStringList();
}

QString KeepTopFooterState::regionText() const
{
    // The label comes first, then the selection's flags when there are any, joined by a blank.
    QStringList parts{L10n::instance()->translations().text(QStringLiteral("dialogs.keepTop.region"))};
    const QString flags = flagsOf(selection());
    if (!flags.isEmpty())
        parts << flags;
    return parts.join(u' ');
}

QCoro::Task<void> KeepTopFooterState::apply(std::function<QCoro::Task<void>(ProfileEntity)> action)
{
    if (!m_watch.profile())
        co_return;
    // Guards against this object being destroyed while the action is suspended.
    QPointer<KeepTopFooterState> self(this);
    // The profile is copied before the await, so the action works on the profile as it was when
    // the command started.
    const ProfileEntity profile = *m_watch.profile();
    m_busy = true;
    emit changed();
    try {
        co_await action(profile);
    } catch (...) {
        // Busy is lowered on failure too, and the exception then passes on to whoever awaits
        // apply.
        if (self) {
            self->m_busy = false;
            emit self->changed();
        }
        throw;
    }
    if (self) {
        self->m_busy = false;
        emit self->changed();
    }
}

void KeepTopFooterState::pickAgain()
{
    // Ignored while another command runs or when there is no container.
    if (m_busy || !m_container)
        return;
    QPointer<ProviderContainer> container = m_container;
    apply([container](ProfileEntity p) -> QCoro::Task<void> {
        // The inner coroutine takes the container and the profile as parameters, so they are held
        // in its own frame across the await.
        return [](QPointer<ProviderContainer> c, ProfileEntity profile) -> QCoro::Task<void> {
            if (!c)
                co_return;
            const auto picked = co_await c->read(keepTopNotifierProvider)->pick(std::move(profile));
            // A failed pick becomes an exception, which apply passes on after lowering busy. A
            // declined pick (false) is not treated as an error.
            if (!picked)
                throw std::runtime_error(picked.error().toStdString());
        }(container, std::move(p));
    });
}

void KeepTopFooterState::pickCount(int value)
{
    // Choosing the count that is already stored does nothing.
    if (m_busy || !m_container || value == m_keep)
        return;
    QPointer<ProviderContainer> container = m_container;
    apply([container, value](ProfileEntity p) -> QCoro::Task<void> {
        return container->read(keepTopNotifierProvider)->set(std::move(p), value);
    });
}

void KeepTopFooterState::choose()
{
    if (m_busy || !m_container)
        return;
    QPointer<ProviderContainer> container = m_container;
    // The total is captured now, so the dialog gets the count as it was when the command was
    // given.
    const int count = total();
    apply([container, count](ProfileEntity p) -> QCoro::Task<void> {
        return container->read(keepTopNotifierProvider)->choose(std::move(p), count);
    });
}

void KeepTopFooterState::openRegions()
{
    if (m_busy)
        return;
    // A second press while the menu is open closes it, which also stores any pending regions.
    if (m_regionMenuOpen) {
        closeRegions();
        return;
    }
    loadRegions();
}

QCoro::Task<void> KeepTopFooterState::loadRegions()
{
    if (!m_container || !m_watch.profile())
        co_return;
    QPointer<KeepTopFooterState> self(this);
    // On an error the list stays empty, yet the menu still opens.
    const auto list = co_await m_container->read(keepTopNotifierProvider)->countries(*m_watch.profile());
    if (!self)
        co_return;
    self->m_regions.clear();
    if (list)
        for (const auto &[code, count] : *list)
            self->m_regions << QVariantMap{{QStringLiteral("code"), code}, {QStringLiteral("count"), count}};
    self->m_regionMenuOpen = true;
    emit self->changed();
    // regionsReady follows changed, so the view opens the menu with its rows already set.
    emit self->regionsReady();
}

void KeepTopFooterState::closeRegions()
{
    if (!m_regionMenuOpen)
        return;
    m_regionMenuOpen = false;
    emit changed();
    // Closing stores any pending selection; with nothing pending, nothing is written.
    if (m_pending)
        setRegions(*m_pending);
}

void KeepTopFooterState::changeRegions(const QStringList &codes)
{
    m_pending = codes;
    emit changed();
    // While the menu is open, edits only accumulate in m_pending. With it closed, each change is
    // stored at once.
    if (!m_regionMenuOpen)
        setRegions(codes);
}

QCoro::Task<void> KeepTopFooterState::setRegions(QStringList codes)
{
    QPointer<KeepTopFooterState> self(this);
    const auto &p = m_watch.profile();
    // The lists are compared as sets, so reordering the same codes stores nothing. For example,
    // [US, JP] against a stored [JP, US] skips the write.
    const QSet<QString> wanted(codes.begin(), codes.end());
    const QStringList stored = p ? storedCountries(*p) : QStringList();
    if (p && m_container && wanted != QSet<QString>(stored.begin(), stored.end())) {
        QPointer<ProviderContainer> container = m_container;
        // The current keep is sent along with the new countries, and quick is left unset.
        const int keep = m_keep;
        std::function<QCoro::Task<void>(ProfileEntity)> store = [container, keep, codes](ProfileEntity profile) {
            return container->read(keepTopNotifierProvider)->set(std::move(profile), keep, std::nullopt, codes);
        };
        co_await apply(std::move(store));
    }
    // m_pending is cleared whether or not a write happened, so selection falls back to the stored
    // list.
    if (self) {
        self->m_pending.reset();
        emit self->changed();
    }
}

void KeepTopFooterState::setSnapshot(QHash<QString, qint64> snapshot)
{
    m_snapshot = std::move(snapshot);
    // An empty snapshot stops the forget timer; a non-empty one restarts it for the full interval.
    if (m_snapshot.isEmpty())
        m_forget.stop();
    else
        m_forget.start();
    emit changed();
}

void KeepTopFooterState::testAgain()
{
    // Not awaited: retest carries on after this returns, and busy does not cover it.
    if (!m_busy)
        retest();
}

QCoro::Task<void> KeepTopFooterState::retest()
{
    if (!m_container || !m_source || !m_source->group())
        co_return;
    QPointer<KeepTopFooterState> self(this);
    QHash<QString, qint64> snapshot;
    QStringList tags;
    // Records each plain outbound's last test time before testing, so waiting can tell which ones
    // have since changed.
    for (const auto &o : m_source->group()->items()) {
        if (o.isgroup())
            continue;
        const QString tag = QString::fromStdString(o.tag());
        tags << tag;
        snapshot.insert(tag, o.urltesttime().seconds());
    }
    // A group that holds only subgroups tests nothing and leaves the snapshot as it was.
    if (tags.isEmpty())
        co_return;
    setSnapshot(std::move(snapshot));
    const auto overview = m_container->read(proxiesOverviewNotifierProvider);
    const ProxyResult result = co_await overview->urlTestProxies(tags);
    // A failed test clears the snapshot at once. A successful one leaves it for waiting to count
    // down, or for the timer to clear.
    if (!result && self)
        self->setSnapshot({});
}

// ---- KeepTopDialogState

void KeepTopDialogState::setCount(int count)
{
    // Each setter of the dialog emits only on a real change.
    if (count != m_count) {
        m_count = count;
        emit changed();
    }
}

void KeepTopDialogState::setKeep(int keep)
{
    if (keep != m_keep) {
        m_keep = keep;
        emit changed();
    }
}

void KeepTopDialogState::setQuick(bool quick)
{
    if (quick != m_quick) {
        m_quick = quick;
        emit changed();
    }
}

void KeepTopDialogState::setChosen(const QStringList &chosen)
{
    if (chosen != m_chosen) {
        m_chosen = chosen;
        emit changed();
    }
}

void KeepTopDialogState::setCountries(const QVariantList &countries)
{
    // Countries are replaced and announced on every call, even when the list is equal.
    m_countries = countries;
    emit changed();
}

QVariantList KeepTopDialogState::choices() const
{
    QVariantList out;
    for (const int n : keepTopChoices(m_count, m_keep))
        out << n;
    return out;
}

QString KeepTopDialogState::keepLabel() const
{
    return keepTopLabel(L10n::instance()->translations(), m_keep, m_count, m_chosen);
}

QString KeepTopDialogState::figures() const
{
    // figures, kept and shimmer each recompute keepTopFigures from keep and count.
    return keepTopFigures(m_keep, m_count).text;
}

int KeepTopDialogState::kept() const
{
    return keepTopFigures(m_keep, m_count).kept;
}

bool KeepTopDialogState::shimmer() const
{
    return keepTopFigures(m_keep, m_count).shimmer;
}

QString KeepTopDialogState::subtitle() const
{
    return L10n::instance()->translations().text(QStringLiteral("dialogs.keepTop.subtitle"),
                                                 {{QStringLiteral("count"), m_count}});
}

QVariantMap KeepTopDialogState::answer() const
{
    return {{QStringLiteral("countries"), m_chosen}, {QStringLiteral("keep"), m_keep}, {QStringLiteral("quick"), m_quick}};
}

QVariantMap KeepTopDialogState::pickByHandAnswer() const
{
    // Carries the same countries and quick as answer, but forces keep to 0.
    return {{QStringLiteral("countries"), m_chosen}, {QStringLiteral("keep"), 0}, {QStringLiteral("quick"), m_quick}};
}

// ---- RegionMenuModel

void RegionMenuModel::setCountries(const QVariantList &countries)
{
    // Replaced and announced on every call, like the dialog's countries.
    m_countries = countries;
    emit changed();
}

void RegionMenuModel::setChosen(const QStringList &chosen)
{
    if (chosen != m_chosen) {
        m_chosen = chosen;
        emit changed();
    }
}

void RegionMenuModel::setQuery(const QString &query)
{
    if (query != m_query) {
        m_query = query;
        emit changed();
    }
}

QVariantList RegionMenuModel::rows() const
{
    // Collects the profile's codes in their given order and maps each to its count. A candidate
    // that is not in the list gets 0 from counts.value.
    QStringList profileCodes;
    QHash<QString, int> counts;
    for (const QVariant &v : m_countries) {
        const QVariantMap row = v.toMap();
        const QString code = row.value(QStringLiteral("code")).toString();
        profileCodes << code;
        counts.insert(code, row.value(QStringLiteral("count")).toInt());
    }
    const QSet<QString> chosen(m_chosen.begin(), m_chosen.end());
    QVariantList out;
    // regionCandidates selects and orders the codes for the query. Each becomes a row with its
    // flag, name, count and chosen state.
    for (const QString &code : regionCandidates(m_query, profileCodes, chosen))
        out << QVariantMap{{QStringLiteral("code"), code},
                           {QStringLiteral("flag"), flagOf(code)},
                           {QStringLiteral("name"), countryNameOrCode(code)},
                           {QStringLiteral("count"), counts.value(code)},
                           {QStringLiteral("chosen"), chosen.contains(code)}};
    return out;
}

QString RegionMenuModel::faceText() const
{
    return flagsOf(m_chosen);
}

QStringList RegionMenuModel::toggled(const QString &code) const
{
    QStringList out = m_chosen;
    // removeAll also drops any duplicates of the code; a code that is absent is appended at the
    // end.
    if (out.contains(code))
        out.removeAll(code);
    else
        out << code;
    return out;
}

QVariantMap KeepTopSupport::dots(int kept, int total) const
{
    // Repacks KeepTopDotsShape into a map that QML can read.
    const KeepTopDotsShape d = keepTopDots(kept, total);
    return {{QStringLiteral("dots"), d.dots}, {QStringLiteral("lit"), d.lit}, {QStringLiteral("more"), d.more}};
}

} // namespace wendrake

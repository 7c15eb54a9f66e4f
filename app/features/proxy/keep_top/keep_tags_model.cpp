/*
 * Backs the dialog in which the user picks a subset of a profile's proxies (the chosen tags).
 * KeepTagsModel wraps a KeepTagsState; after each change it rebuilds that state and pushes the
 * result into two KeepTagsRows lists and two KeepTagsFacetModel menus. The two lists are the shown
 * rows and the tray of chosen rows that filters hide; the two menus are protocols and countries. A
 * facet click only emits a selection request; the model applies it as a filter and writes the new
 * selection back into the facet on its rebuild. Pings, speed tests, waking, restoring and the
 * connection toggle go through KeepTagsHost callbacks, which makeKeepTagsModel wires to providers.
 * A KeepTagsFeed keeps pushing the live group and connection status into the model.
 */
#include "features/proxy/keep_top/keep_tags_model.h"

#include "core/dialog/dialog_notifier.h"
#include "core/localization/l10n.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/model/profile_entity.h"
#include "features/proxy/keep_top/country_names.h"
#include "features/proxy/keep_top/keep_top_notifier.h"
#include "features/proxy/keep_top/keep_top_profile.h"
#include "features/proxy/keep_top/profile_proxies.h"
#include "features/proxy/model/outbound_info_card.h"
#include "features/proxy/overview/outbound_list_model.h"
#include "features/proxy/overview/proxies_overview_notifier.h"

#include <QCoro/QCoroTimer>

#include <QElapsedTimer>

#include <algorithm>

namespace wendrake {

namespace {

// A named app logger under which the dialog's debug lines appear.
Logger &keepTagsLog()
{
    return appLogger(QStringLiteral("KeepTagsDialog"));
}

// Contiguous runs of indices in `order` whose flag is `flag`.
template <typename F> int countRuns(const std::vector<int> &order, F &&flagged)
{
    // Counts transitions from unflagged to flagged in order. For example, flags 1,1,0,1 make two
    // runs, and all zeros make none.
    int runs = 0;
    bool inRun = false;
    for (int index : order) {
        const bool f = flagged(index);
        if (f && !inRun)
            ++runs;
        inRun = f;
    }
    return runs;
}

// More separate inserts and removes than this and the rows change in place instead.
constexpr int kMaxRuns = 64;

} // namespace

// The default clock measures microseconds since its first use. The static timer is started only
// once and shared by every model. Other timing fields keep their declared defaults.
KeepTagsTimings defaultKeepTagsTimings()
{
    KeepTagsTimings timings;
    timings.now = [] {
        static QElapsedTimer clock = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return clock.nsecsElapsed() / 1000;
    };
    return timings;
}

// ---- rows

KeepTagsRows::KeepTagsRows(const KeepTagsModel &model, QObject *parent) : QAbstractListModel(parent), m_model(model) {}

int KeepTagsRows::rowCount(const QModelIndex &parent) const
{
    // A flat list: children of a valid parent never exist.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString KeepTagsRows::tagAt(int row) const
{
    // m_rows stores indices into the state, not tags, so the tag is looked up there. A row out of
    // range gives an empty string.
    return row >= 0 && size_t(row) < m_rows.size() ? m_model.state().tagAt(m_rows[size_t(row)]) : QString();
}

QVariant KeepTagsRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= m_rows.size())
        return {};
    const KeepTagsState &state = m_model.state();
    const int tag = m_rows[size_t(index.row())];
    // These roles read the state directly, without building the outbound copy below.
    switch (role) {
    case ChosenRole:
        return state.chosen(tag);
    case PausedRole:
        return state.paused(tag);
    case PingingRole:
        return m_model.beingPinged(tag);
    case LiveRole:
        return state.liveInfo(tag) != nullptr;
    default:
        break;
    }
    // The row shows a copy: awake, with its usable delay while resting, no cached speeds.
    qcore::OutboundInfo o = state.info(tag);
    const bool resting = o.resting();
    if (resting) {
        o.set_resting(false);
        // A resting outbound with no test delay of at least 1 falls back to its sort delay. For
        // example, urltestdelay 0 and sortdelay 350 shows 350.
        o.set_urltestdelay(o.urltestdelay() >= 1 ? o.urltestdelay() : o.sortdelay());
    }
    o.set_uploadspeedcached(false);
    o.set_downloadspeedcached(false);
    using R = OutboundListModel;
    switch (role) {
    case ShowPingRole:
        // The ping shows only for live outbounds, and not for a resting one whose delay is still 0
        // after the fallback above.
        return state.liveInfo(tag) != nullptr && !(resting && o.urltestdelay() == 0);
    case TrayNameRole: {
        const QString display = QString::fromStdString(o.tagdisplay());
        return display.isEmpty() ? state.tagAt(tag) : display;
    }
    case TrayDelayRole:
        // A delay that fails isValidDelay shows as 0 in the tray.
        return isValidDelay(o.urltestdelay()) ? o.urltestdelay() : 0;
    case R::TagRole:
        return state.tagAt(tag);
    case Qt::DisplayRole:
    case R::NameRole:
        return OutboundInfoCard::name(o);
    case R::NameWithDetourRole:
        return OutboundInfoCard::nameWithDetour(o);
    case R::TypeRole:
        return OutboundInfoCard::typeWithoutStatus(o);
    case R::DelayRole:
        return o.urltestdelay();
    case R::SortDelayRole:
        return o.sortdelay();
    // Both roles return the same value, so the list never sees a change between a previous and a
    // current row state.
    case R::RowStateRole:
    case R::PreviousRowStateRole:
        return enumName(OutboundInfoCard::rowState(o));
    case R::HasIpRole:
        return OutboundInfoCard::hasIp(o);
    case R::FreshRole:
        return false;
    case R::IpRole:
        return QString::fromStdString(o.ipinfo().ip());
    case R::CountryCodeRole:
        return QString::fromStdString(o.ipinfo().country_code());
    case R::OrgRole:
        return QString::fromStdString(o.ipinfo().org());
    case R::IsGroupRole:
        return false;
    case R::IsSelectedRole:
        return state.chosen(tag);
    case R::RestingRole:
        return false;
    case R::UploadSpeedRole:
        return qint64(o.uploadspeed());
    case R::DownloadSpeedRole:
        return qint64(o.downloadspeed());
    case R::UploadTestingRole:
        return o.uploadtesting();
    case R::DownloadTestingRole:
        return o.downloadtesting();
    case R::UploadCachedRole:
    case R::DownloadCachedRole:
        return false;
    case R::NotSecureRole:
        return OutboundInfoSecurity::isNotSecure(o);
    case R::InsecureReasonRole:
        return QString::fromStdString(o.insecurereason());
    case R::InvalidRole:
        return OutboundInfoCard::isInvalid(o);
    case R::DeepSearchRole:
        return o.deepsearchavailable();
    case R::GroupSelectedDisplayRole:
        return QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> KeepTagsRows::roleNames() const
{
    // Only these eight names are registered. The other roles answered in data() have no name in
    // this map.
    QHash<int, QByteArray> names{
        {ChosenRole, "chosen"},           {PausedRole, "paused"},         {PingingRole, "pinging"},
        {LiveRole, "live"},               {ShowPingRole, "showPing"},     {TrayNameRole, "trayName"},
        {TrayDelayRole, "trayDelay"},     {OutboundListModel::TagRole, "tag"},
    };
    return names;
}

void KeepTagsRows::touch()
{
    // One dataChanged over every row, with no role list, so views re-read pings and choices
    // without rows moving.
    if (!m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

// Turns the current rows into next, which lists state indices in display order. Every index in
// both lists must be below the state's count. m_in flags current members by index, and inNext
// flags members of next. resize keeps the old flags and adds zeros for a state that grew. When the
// changes are few, they are sent to views as removes, a reorder and inserts; when they are many,
// the rows are overwritten in place.
void KeepTagsRows::update(const std::vector<int> &next)
{
    const int before = int(m_rows.size());
    const size_t span = size_t(m_model.state().count());
    std::vector<char> inNext(span, 0);
    for (int tag : next)
        inNext[tag] = 1;
    m_in.resize(span, 0);
    // For example, rows 0,1,2,3,4 turning into 1,3,5 make three remove runs (0, 2 and 4) and one
    // insert run (5): four in all.
    const int removeRuns = countRuns(m_rows, [&](int tag) { return !inNext[size_t(tag)]; });
    const int insertRuns = countRuns(next, [&](int tag) { return !m_in[size_t(tag)]; });

    // Past kMaxRuns separate runs, rewriting row contents is cheaper than issuing that many
    // begin/end pairs.
    if (removeRuns + insertRuns > kMaxRuns) {
        // Scattered changes: the rows keep their places and change their contents; the tail
        // grows or shrinks.
        const int after = int(next.size());
        if (after < before) {
            beginRemoveRows({}, after, before - 1);
            m_rows.resize(size_t(after));
            endRemoveRows();
        }
        const size_t common = std::min(size_t(after), size_t(before));
        // The overlapping prefix takes next's entries directly, and one dataChanged tells the
        // views their contents changed.
        std::copy(next.begin(), next.begin() + qsizetype(common), m_rows.begin());
        if (common > 0)
            emit dataChanged(index(0), index(int(common) - 1));
        if (after > before) {
            beginInsertRows({}, before, after - 1);
            m_rows.insert(m_rows.end(), next.begin() + before, next.end());
            endInsertRows();
        }
    } else {
        // Removes, from the end so that earlier rows keep their numbers.
        for (int end = before - 1; end >= 0;) {
            if (inNext[size_t(m_rows[size_t(end)])]) {
                --end;
                continue;
            }
            int first = end;
            while (first > 0 && !inNext[size_t(m_rows[size_t(first - 1)])])
                --first;
            beginRemoveRows({}, first, end);
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + end + 1);
            endRemoveRows();
            end = first - 1;
        }
        // The rows both have, in their new order.
        std::vector<int> kept;
        // m_in still describes the old rows here, so filtering next by it keeps exactly the
        // indices present both before and after, in next's order.
        kept.reserve(m_rows.size());
        for (int tag : next)
            if (m_in[size_t(tag)])
                kept.push_back(tag);
        // Only a real reorder is reported, as a layout change, so views move existing rows instead
        // of recreating them.
        if (kept != m_rows) {
            emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
            m_rows = std::move(kept);
            emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        }
        // Inserts at their new places, first to last.
        for (size_t at = 0; at < next.size();) {
            if (m_in[size_t(next[at])]) {
                ++at;
                continue;
            }
            size_t last = at;
            while (last + 1 < next.size() && !m_in[size_t(next[last + 1])])
                ++last;
            beginInsertRows({}, int(at), int(last));
            m_rows.insert(m_rows.begin() + qsizetype(at), next.begin() + qsizetype(at), next.begin() + qsizetype(last) + 1);
            endInsertRows();
            at = last + 1;
        }
    }
    // The membership flags are refreshed for the next call.
    std::fill(m_in.begin(), m_in.end(), 0);
    for (int tag : m_rows)
        m_in[size_t(tag)] = 1;
    // Touched even when no row moved, since choice and ping state may have changed.
    touch();
    if (int(m_rows.size()) != before)
        emit countChanged();
}

// ---- facets

KeepTagsFacetModel::KeepTagsFacetModel(QObject *parent) : QAbstractListModel(parent) {}

int KeepTagsFacetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_options.size());
}

QVariant KeepTagsFacetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= m_options.size())
        return {};
    const Option &o = m_options[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case LabelRole:
        return o.label;
    case KeyRole:
        return o.key;
    case CountRole:
        return o.count;
    case SelectedRole:
        return m_selected.contains(o.key);
    case MatchesRole:
        return matches(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> KeepTagsFacetModel::roleNames() const
{
    return {{KeyRole, "key"}, {LabelRole, "label"}, {CountRole, "count"}, {SelectedRole, "selected"}, {MatchesRole, "matches"}};
}

void KeepTagsFacetModel::setLabel(const QString &label)
{
    if (label != m_label) {
        m_label = label;
        emit changed();
    }
}

void KeepTagsFacetModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    // Only the MatchesRole changes with the query; labels, counts and selection stay as they are.
    if (!m_options.empty())
        emit dataChanged(index(0), index(int(m_options.size()) - 1), {MatchesRole});
    emit changed();
}

bool KeepTagsFacetModel::matches(int row) const
{
    // Case-insensitive substring match on the trimmed query, against the search text when an
    // option has one and the label otherwise. An empty query matches every option.
    const QString needle = m_query.trimmed().toLower();
    const Option &o = m_options[size_t(row)];
    return needle.isEmpty() || (o.searchText.isEmpty() ? o.label : o.searchText).toLower().contains(needle);
}

QString KeepTagsFacetModel::title() const
{
    return facetTitle(m_label, m_options, m_selected);
}

void KeepTagsFacetModel::setOptions(std::vector<Option> options, QStringList selected)
{
    // Same keys in the same order means the rows themselves are unchanged, so a dataChanged keeps
    // views in place. Any other change resets the model.
    const bool sameKeys = options.size() == m_options.size() &&
                          std::equal(options.begin(), options.end(), m_options.begin(),
                                     [](const Option &a, const Option &b) { return a.key == b.key; });
    if (sameKeys) {
        // Nothing differs, so no signal is sent.
        if (options == m_options && selected == m_selected)
            return;
        m_options = std::move(options);
        m_selected = std::move(selected);
        if (!m_options.empty())
            emit dataChanged(index(0), index(int(m_options.size()) - 1));
    } else {
        // A short list of options: built again whole.
        beginResetModel();
        m_options = std::move(options);
        m_selected = std::move(selected);
        endResetModel();
    }
    emit changed();
}

void KeepTagsFacetModel::tick(const QString &key)
{
    // m_selected is left untouched. The request goes to the owner, which applies the filter and
    // later writes the new selection back through setOptions.
    QStringList next = m_selected;
    if (next.contains(key))
        next.removeAll(key);
    else
        next.append(key);
    emit selectionRequested(next);
}

QString facetTitle(const QString &label, const std::vector<KeepTagsFacetModel::Option> &options,
                   const QStringList &selected)
{
    // With nothing selected, the title is the facet's label. Otherwise it is the label of the
    // first selected option, or its raw key if no option has it, plus a count of the rest. For
    // example, keys DE, FR, NL with no matching option give "DE +2".
    if (selected.isEmpty())
        return label;
    const QString &first = selected.first();
    QString name = first;
    for (const auto &o : options) {
        if (o.key == first) {
            name = o.label;
            break;
        }
    }
    if (selected.size() == 1)
        return name;
    return name + QStringLiteral(" +") + QString::number(selected.size() - 1);
}

QString countrySearchText(const QString &key, const SmallCountryGroups &groups)
{
    // A key that stands for a group of small countries searches by every code in that group. Any
    // other key searches by itself. Each code is followed by its English name, or by nothing when
    // the table lacks it.
    const QStringList codes = groups.codesOf.contains(key) ? groups.codesOf.value(key) : QStringList{key};
    QStringList parts;
    for (const QString &code : codes)
        parts << code + u' ' + countryName(code).value_or(QString());
    return parts.join(u' ');
}

QString countryOptionLabel(const QString &key, const SmallCountryGroups &groups, const QString &othersLabel)
{
    // "*" is the catch-all option and takes the translated label passed in.
    if (key == u'*')
        return othersLabel;
    // A group key is labelled by the flags of its codes alone, without names.
    if (groups.codesOf.contains(key)) {
        QStringList flags;
        for (const QString &code : groups.codesOf.value(key))
            flags << flagOf(code);
        return flags.join(QStringLiteral("  "));
    }
    return flagOf(key) + QStringLiteral("  ") + countryNameOrCode(key);
}

// Three bands, each with a dark and a light colour: below 800, from 800 to 1499, and 1500 or more.
// For example, 799 is in the first band, 1499 in the second and 1500 in the third.
QColor keepTagsPingColor(int delay, bool dark)
{
    if (delay < 800)
        return dark ? QColor(0xFF8BC34A) : QColor(0xFF4CAF50);
    if (delay <= 1499)
        return dark ? QColor(0xFFFF9800) : QColor(0xFFFF6E40);
    return dark ? QColor(0xFFFF5252) : QColor(0xFFF44336);
}

// ---- the dialog's model

KeepTagsModel::KeepTagsModel(const std::vector<KeepTagsState::Proxy> &proxies, const QStringList &keepTags,
                             KeepTagsHost host, KeepTagsTimings timings, QObject *parent)
    : QObject(parent), m_state(proxies, keepTags), m_host(std::move(host)), m_timings(std::move(timings)),
      m_rows(new KeepTagsRows(*this, this)), m_tray(new KeepTagsRows(*this, this)),
      m_protocols(new KeepTagsFacetModel(this)), m_countries(new KeepTagsFacetModel(this))
{
    // A host that supplies no clock gets the default microsecond clock.
    if (!m_timings.now)
        m_timings.now = defaultKeepTagsTimings().now;
    m_pingTimer.setSingleShot(true);
    // When the timer fires, the ping marks are cleared, so rows stop showing pinging even if no
    // answer came.
    connect(&m_pingTimer, &QTimer::timeout, this, &KeepTagsModel::clearPingMarks);
    // A facet's selection request becomes a filter on the state, which rebuilds and hands the
    // selection back to that facet.
    connect(m_protocols, &KeepTagsFacetModel::selectionRequested, this, &KeepTagsModel::setProtocolFilter);
    connect(m_countries, &KeepTagsFacetModel::selectionRequested, this, &KeepTagsModel::setCountryFilter);
    // The first rebuild fills every list and can also wake the profile's proxies.
    rebuild();
}

KeepTagsModel::~KeepTagsModel()
{
    // Bumping the generation makes running speed-test workers see themselves stopped at their next
    // check.
    ++m_generation;
}

QString KeepTagsModel::sortName() const
{
    switch (m_state.sort()) {
    case KeepTagsSort::profile:
        return QStringLiteral("profile");
    case KeepTagsSort::ping:
        return QStringLiteral("ping");
    case KeepTagsSort::download:
        return QStringLiteral("download");
    case KeepTagsSort::upload:
        break;
    }
    // Upload is the only remaining value, and it is also what any other value produces.
    return QStringLiteral("upload");
}

QString KeepTagsModel::trayLine() const
{
    // Chosen rows that the filters hide take precedence over the plain all-shown and hint lines.
    if (!m_state.chosenNotShown().empty())
        return QStringLiteral("notShown");
    return m_state.chosenCount() > 0 ? QStringLiteral("allShown") : QStringLiteral("chosenHint");
}

bool KeepTagsModel::beingPinged(int index) const
{
    // A row counts as pinging while its recorded mark still equals the live test time. For
    // example, a mark of 100 with the live time still at 100 shows pinging; once the core reports
    // 105, it stops.
    const auto mark = m_pingMarks.constFind(index);
    if (mark == m_pingMarks.constEnd())
        return false;
    const auto *live = m_state.liveInfo(index);
    return live && live->urltesttime().seconds() == *mark;
}

void KeepTagsModel::setLive(KeepTagsState::Group group)
{
    m_state.setLive(std::move(group));
    scheduleRebuild();
}

void KeepTagsModel::setConnecting(bool connecting)
{
    if (connecting != m_connecting) {
        m_connecting = connecting;
        emit changed();
    }
}

void KeepTagsModel::scheduleRebuild()
{
    // Live groups come at the core's pace; one rebuild per turn of the loop takes the newest.
    if (m_rebuildQueued)
        return;
    // The flag doubles as a cancel: a direct rebuild in between clears it, and the queued call
    // then does nothing.
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(
        this, [this] {
            if (m_rebuildQueued)
                rebuild();
        },
        Qt::QueuedConnection);
}

void KeepTagsModel::rebuild()
{
    m_rebuildQueued = false;
    m_state.rebuild();
    // The state is rebuilt before the row lists and facets read from it.
    m_rows->update(m_state.shown());
    m_tray->update(m_state.chosenNotShown());
    updateFacets();
    const bool first = !m_built;
    m_built = true;
    // Compared against the previous rebuild, so waking is considered only on the first build or
    // when the live value changes.
    const bool liveChanged = m_state.live() != m_lastLive;
    m_lastLive = m_state.live();
    emit changed();
    // The core loads every proxy once, so that each can be pinged and tested.
    if (!m_closed && (first || liveChanged) && m_state.live() && m_state.asleepCount() > 0 && !m_woke)
        wake();
}

void KeepTagsModel::updateFacets()
{
    std::vector<KeepTagsFacetModel::Option> protocols;
    for (const FacetCount &c : m_state.protocolOptions())
        protocols.push_back({c.key, c.key, QString(), c.count});
    m_protocols->setOptions(std::move(protocols), m_state.protocolFilter());

    // Translated again on every rebuild, so the label follows the current language.
    const QString others = L10n::instance()->translations().text(QStringLiteral("dialogs.keepTags.otherCountries"));
    std::vector<KeepTagsFacetModel::Option> countries;
    for (const FacetCount &c : m_state.countryOptions())
        countries.push_back({c.key, countryOptionLabel(c.key, m_state.smallGroups(), others),
                             countrySearchText(c.key, m_state.smallGroups()), c.count});
    m_countries->setOptions(std::move(countries), m_state.countryFilter());
}

void KeepTagsModel::toggle(const QString &tag)
{
    const int index = m_state.indexOf(tag);
    // Tags the state does not know are ignored.
    if (index < 0)
        return;
    m_state.toggle(index);
    rebuild();
}

void KeepTagsModel::selectAll()
{
    m_state.chooseShown();
    rebuild();
}

void KeepTagsModel::selectFastest()
{
    // Choosing by speed needs live data. The new choice, from fastestShown(10), replaces the old
    // one.
    if (!live())
        return;
    m_state.setChosen(m_state.fastestShown(10));
    rebuild();
}

void KeepTagsModel::clear()
{
    m_state.clearChosen();
    rebuild();
}

void KeepTagsModel::setSort(const QString &sort)
{
    // Any unknown string sorts by profile order.
    if (sort == QLatin1String("ping"))
        setSort(KeepTagsSort::ping);
    else if (sort == QLatin1String("download"))
        setSort(KeepTagsSort::download);
    else if (sort == QLatin1String("upload"))
        setSort(KeepTagsSort::upload);
    else
        setSort(KeepTagsSort::profile);
}

void KeepTagsModel::setSort(KeepTagsSort sort)
{
    m_state.setSort(sort);
    rebuild();
}

void KeepTagsModel::setSearch(const QString &text)
{
    // Typing the same text again costs no rebuild.
    if (text == m_state.search())
        return;
    m_state.setSearch(text);
    rebuild();
}

void KeepTagsModel::setCountryFilter(const QStringList &keys)
{
    m_state.setCountryFilter(keys);
    rebuild();
}

void KeepTagsModel::setProtocolFilter(const QStringList &keys)
{
    m_state.setProtocolFilter(keys);
    rebuild();
}

void KeepTagsModel::flipShowChosen()
{
    m_state.setShowChosen(!m_state.showChosen());
    rebuild();
}

void KeepTagsModel::flipStatus(const QString &status)
{
    // Anything other than "paused" flips the answering status.
    flipStatus(status == QLatin1String("paused") ? KeepTagsStatus::paused : KeepTagsStatus::answering);
}

void KeepTagsModel::flipStatus(KeepTagsStatus status)
{
    const bool wasOff = m_state.flipStatus(status);
    rebuild();
    // The rest runs only when answering was just turned on and live data exists.
    if (status != KeepTagsStatus::answering || !wasOff || !live())
        return;
    // Answering just went on: the live proxies not tested in this connection get a ping.
    std::vector<int> untested;
    for (int i = 0; i < m_state.count(); ++i) {
        const auto *info = m_state.liveInfo(i);
        // Pings awake live proxies whose delay is still 0 and that pass the status facet.
        if (m_state.awake(i) && info->urltestdelay() == 0 && m_state.passes(i, KeepTagsFacet::status))
            untested.push_back(i);
    }
    pingTags(std::move(untested));
}

void KeepTagsModel::toggleConnection()
{
    if (m_host.toggleConnection)
        m_host.toggleConnection();
}

QCoro::Task<void> KeepTagsModel::wake()
{
    // Runs at most once per model. The matching restore happens in close.
    if (m_woke)
        co_return;
    m_woke = true;
    emit changed();
    if (m_host.wake)
        co_await m_host.wake();
}

void KeepTagsModel::clearPingMarks()
{
    m_pingTimer.stop();
    // Clearing an already empty set touches no rows.
    if (m_pingMarks.isEmpty())
        return;
    m_pingMarks.clear();
    m_rows->touch();
}

QCoro::Task<void> KeepTagsModel::pingTags(std::vector<int> indices)
{
    // Nothing is pinged for an empty list or after close.
    if (indices.empty() || m_closed)
        co_return;
    QPointer<KeepTagsModel> self(this);
    QHash<int, qint64> marks;
    QStringList tags;
    for (int index : indices) {
        const auto *live = m_state.liveInfo(index);
        // Each index records the live test time it has now, or 0 with no live info. beingPinged
        // stays true until that time moves.
        marks.insert(index, live ? live->urltesttime().seconds() : 0);
        tags << m_state.tagAt(index);
    }
    m_pingMarks = std::move(marks);
    // The marks expire after the pingMarks timeout even if no answer arrives, or if no urlTest
    // host exists.
    m_pingTimer.start(m_timings.pingMarks);
    m_rows->touch();
    if (!m_host.urlTest)
        co_return;
    const ProxyResult result = co_await m_host.urlTest(tags);
    // The overview showed the failure; the rows stop waiting for an answer that will not come.
    if (self && !result)
        self->clearPingMarks();
}

QCoro::Task<void> KeepTagsModel::speedTest()
{
    // Only with a picker host and live data. The counts shown in the picker are taken before it
    // opens.
    if (!m_host.askSpeedTest || !live())
        co_return;
    QPointer<KeepTagsModel> self(this);
    const int chosen = int(m_state.chosenLive().size());
    const int shown = int(m_state.shownLive().size());
    const std::optional<SpeedTestTarget> target = co_await m_host.askSpeedTest(chosen, shown);
    if (!self || !target || self->m_closed)
        co_return;
    // The lists are read again after the picker closes, since the state may have changed while it
    // was open.
    std::vector<int> tags = *target == SpeedTestTarget::chosen ? self->m_state.chosenLive() : self->m_state.shownLive();
    co_await self->speedTestTags(std::move(tags));
}

QCoro::Task<void> KeepTagsModel::speedTestTags(std::vector<int> indices)
{
    // A new generation stops the workers of any earlier run. Three workers pull from one shared
    // queue, so at most three tests run at once, and each index is tested once.
    const quint64 generation = ++m_generation;
    auto queue = std::make_shared<std::deque<int>>(indices.begin(), indices.end());
    QPointer<KeepTagsModel> self(this);
    QCoro::Task<void> first = worker(self, generation, queue);
    QCoro::Task<void> second = worker(self, generation, queue);
    QCoro::Task<void> third = worker(self, generation, queue);
    co_await first;
    co_await second;
    co_await third;
}

QCoro::Task<void> KeepTagsModel::worker(QPointer<KeepTagsModel> self, quint64 generation,
                                        std::shared_ptr<std::deque<int>> queue)
{
    // Stopped once the model is gone or a newer run, close or the destructor has changed the
    // generation.
    const auto stopped = [&] { return !self || self->m_generation != generation; };
    while (!queue->empty() && !stopped()) {
        const int index = queue->front();
        queue->pop_front();
        const QString tag = self->m_state.tagAt(index);
        if (self->m_host.speedTest) {
            auto started = self->m_host.speedTest(tag);
            co_await started;
        }
        if (stopped())
            co_return;
        // Copied so the timing values stay valid even if the model is destroyed during a sleep.
        const KeepTagsTimings timings = self->m_timings;
        const qint64 t0 = timings.now();
        bool seen = false;
        // Polls until the core's upload or download testing flag has appeared and then cleared. If
        // the flag is never seen, it moves on after noFlagLimit, and it gives up after runLimit in
        // any case. elapsed is in now()'s units and is compared with the limits' raw counts, so
        // the two must share a unit.
        while (!stopped()) {
            co_await QCoro::sleepFor(timings.poll);
            if (stopped())
                co_return;
            const qint64 elapsed = timings.now() - t0;
            const auto *live = self->m_state.liveInfo(index);
            if (live && (live->uploadtesting() || live->downloadtesting()))
                seen = true;
            else if (seen || elapsed > timings.noFlagLimit.count())
                break;
            if (elapsed > timings.runLimit.count())
                break;
        }
    }
}

void KeepTagsModel::showInfo(const QString &tag)
{
    const int index = m_state.indexOf(tag);
    // Unknown tags, or a host without showInfo, show nothing.
    if (index >= 0 && m_host.showInfo)
        m_host.showInfo(m_state.info(index));
}

void KeepTagsModel::close(bool withResult)
{
    // Safe to call twice; only the first call acts. The generation bump stops the workers, and the
    // ping marks are dropped.
    if (m_closed)
        return;
    m_closed = true;
    ++m_generation;
    m_pingTimer.stop();
    m_pingMarks.clear();
    // Only a dialog closed without a result, after it woke the profile, asks the host to restore
    // the stored connection.
    if (!withResult && m_woke && m_host.restore)
        m_host.restore();
}

// ---- production wiring

namespace {

// A free coroutine, so the frame holds its arguments (a capturing lambda's would die with it).
QCoro::Task<std::optional<SpeedTestTarget>> askPicker(QPointer<ProviderContainer> container, int chosen, int shown)
{
    // A container gone before the picker opens answers with no choice.
    if (!container)
        co_return std::nullopt;
    const auto dialogs = container->read(dialogNotifierProvider);
    co_return co_await dialogs->showPickerSpeedTest(chosen, shown);
}

} // namespace

const Provider<SpeedTestAsker> keepTagsSpeedTestAskerProvider(
    QStringLiteral("keepTagsSpeedTestAskerProvider"), Lifetime::keepAlive, [](Ref &ref) -> SpeedTestAsker {
        // The asker holds a QPointer, so a call made after the container is destroyed returns no
        // choice instead of touching it.
        return [container = QPointer<ProviderContainer>(&ref.container())](int chosen, int shown) {
            return askPicker(container, chosen, shown);
        };
    });

// Kept alive with the default timings; makeKeepTagsModel reads it for each model.
const Provider<KeepTagsTimings> keepTagsTimingsProvider(QStringLiteral("keepTagsTimingsProvider"), Lifetime::keepAlive,
                                                        [](Ref &) { return defaultKeepTagsTimings(); });

namespace {

// Keeps the overview and the connection followed while the model lives.
class KeepTagsFeed : public QObject {
public:
    // Parented to the model, so the feed and its subscriptions end when the model is destroyed.
    KeepTagsFeed(ProviderContainer &container, KeepTagsModel &model) : QObject(&model), m_model(&model)
    {
        // The empty listener only keeps the overview provider followed. Its updates arrive through
        // the stateChanged connection below.
        m_overviewKeep = container.listen(proxiesOverviewNotifierProvider, [](const auto &, const auto &) {});
        m_overview = container.read(proxiesOverviewNotifierProvider);
        connect(m_overview.get(), &Notifier::stateChanged, this, [this] { follow(); });
        m_connection = container.listen(connectionNotifierProvider, [this](const auto &, const auto &next) {
            followConnection(*next);
        });
        // An initial push of the connection and the live group, so the model does not wait for the
        // first change.
        followConnection(*container.read(connectionNotifierProvider));
        follow();
    }

private:
    void follow()
    {
        if (m_model)
            m_model->setLive(m_overview->group());
    }
    void followConnection(const ConnectionNotifier &notifier)
    {
        // Connecting is true for any known status that is not disconnected, and false while the
        // status has no value.
        const auto &status = notifier.state().value();
        if (m_model)
            m_model->setConnecting(status && !status->asDisconnected());
    }

    QPointer<KeepTagsModel> m_model;
    Subscription m_overviewKeep, m_connection;
    std::shared_ptr<ProxiesOverviewNotifier> m_overview;
};

} // namespace

// Each host callback holds a QPointer to the container. Once the container is gone, each one
// returns an already finished task or does nothing.
std::unique_ptr<KeepTagsModel> makeKeepTagsModel(ProviderContainer &container, const ProfileEntity &profile,
                                                 const std::vector<ProfileProxy> &proxies)
{
    std::vector<KeepTagsState::Proxy> rows;
    rows.reserve(proxies.size());
    for (const auto &proxy : proxies)
        rows.push_back({proxy.tag, proxy.type});
    const QPointer<ProviderContainer> at(&container);
    KeepTagsHost host;
    host.urlTest = [at](QStringList tags) -> QCoro::Task<ProxyResult> {
        // An already finished success, so the caller's marks simply expire on their own timeout.
        if (!at)
            return []() -> QCoro::Task<ProxyResult> { co_return ProxyResult(); }();
        return at->read(proxiesOverviewNotifierProvider)->urlTestProxies(std::move(tags));
    };
    host.speedTest = [at](QString tag) -> QCoro::Task<void> {
        if (!at)
            return []() -> QCoro::Task<void> { co_return; }();
        return at->read(proxiesOverviewNotifierProvider)->speedTest(std::move(tag));
    };
    host.askSpeedTest = container.read(keepTagsSpeedTestAskerProvider);
    host.wake = [at, profile]() -> QCoro::Task<void> {
        if (!at)
            return []() -> QCoro::Task<void> { co_return; }();
        return at->read(keepTopNotifierProvider)->wakeUnsaved(profile);
    };
    host.restore = [at, profile]() -> QCoro::Task<void> {
        if (!at)
            return []() -> QCoro::Task<void> { co_return; }();
        return at->read(keepTopNotifierProvider)->reconnectStored(profile);
    };
    host.toggleConnection = [at] {
        if (at)
            at->read(connectionNotifierProvider)->toggleConnection();
    };
    host.showInfo = [at](qcore::OutboundInfo outbound) {
        if (at)
            launchDetached(at->read(dialogNotifierProvider)->showProxyInfo(std::move(outbound)));
    };
    auto model = std::make_unique<KeepTagsModel>(rows, KeepTopProfile::keepTags(profile), std::move(host),
                                                 container.read(keepTagsTimingsProvider));
    // Owned by the model through its QObject parent, so the raw new is not leaked.
    new KeepTagsFeed(container, *model);
    // Logs how many proxies the dialog offers.
    keepTagsLog().debug(QStringLiteral("choosing among %1 proxies").arg(model->total()));
    return model;
}

} // namespace wendrake

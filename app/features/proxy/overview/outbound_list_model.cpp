/*
 * Presents one outbound group as a Qt list model whose rows are updated in place as new group
 * snapshots arrive. setGroup keeps only the latest snapshot, and a timer applies at most one per
 * frame. apply takes the fast path, applyChanges, when changesBetween found the same tags in the
 * same or another order. Otherwise it matches rows by key, then removes, reorders, inserts and
 * refreshes them. Each Row reports its changed roles as bits, so dataChanged names only those
 * roles. From kStaleRows changed rows on, rows are marked stale and read later, either in data()
 * or in idle slices timed by m_staleTimer.
 */
#include "features/proxy/overview/outbound_list_model.h"

#include "core/utils/free_off_loop.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace wendrake {

namespace {

// More moves than this are told as one layout change that keeps every row's identity.
constexpr size_t kSingleMoves = 64;
// From this many changed rows on, rows are read when asked for (see markStale).
constexpr size_t kStaleRows = 2000;
// How long one idle turn reads stale rows.
constexpr qint64 kStaleSliceNs = 1'000'000;

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

// Roles from TagRole on map to bits 0, 1, 2 and so on; every role used must lie fewer than 64
// places past TagRole.
uint64_t bit(OutboundListModel::Role role)
{
    return uint64_t(1) << (role - OutboundListModel::TagRole);
}

// Every field a row reads (see Row::update).
bool sameRowData(const qcore::OutboundInfo &a, const qcore::OutboundInfo &b)
{
    // This must list every field that Row::update reads. A field left out would let a changed row
    // look unchanged on the fast path, and the row would never be refreshed.
    const auto &ia = a.ipinfo();
    const auto &ib = b.ipinfo();
    return a.urltestdelay() == b.urltestdelay() && a.sortdelay() == b.sortdelay() && a.status() == b.status() &&
           a.resting() == b.resting() && a.uploadspeed() == b.uploadspeed() && a.downloadspeed() == b.downloadspeed() &&
           a.uploadtesting() == b.uploadtesting() && a.downloadtesting() == b.downloadtesting() &&
           a.uploadspeedcached() == b.uploadspeedcached() && a.downloadspeedcached() == b.downloadspeedcached() &&
           a.isgroup() == b.isgroup() && a.deepsearchavailable() == b.deepsearchavailable() &&
           ia.from_cache() == ib.from_cache() && a.type() == b.type() && a.tagdisplay() == b.tagdisplay() &&
           a.detour() == b.detour() && ia.ip() == ib.ip() && ia.country_code() == ib.country_code() &&
           ia.org() == ib.org() && a.insecurereason() == b.insecurereason() &&
           a.groupselectedtagdisplay() == b.groupselectedtagdisplay();
}

// The places of a group's tags from `from` on, in one open-addressed table: a reorder of a
// big group looks up every tag, and a node per tag would cost an allocation each.
class TagPlaces {
public:
    // False when a tag repeats.
    bool build(const qcore::OutboundGroup &group, int from)
    {
        // The table size is a power of two, at least 16 and at least twice the tag count, so it
        // stays under half full and every probe reaches an empty slot. Example: 100 tags give 256
        // slots.
        m_group = &group;
        size_t size = 16;
        while (size < 2 * size_t(group.items_size() - from))
            size *= 2;
        m_mask = size - 1;
        m_slots.assign(size, Slot{});
        for (int i = from; i < group.items_size(); ++i) {
            const std::string &tag = group.items(i).tag();
            const size_t hash = std::hash<std::string_view>{}(tag);
            size_t at = hash & m_mask;
            // Linear probing: an empty slot has place -1, and the stored hash spares most string
            // comparisons.
            for (; m_slots[at].place >= 0; at = (at + 1) & m_mask)
                if (m_slots[at].hash == hash && group.items(m_slots[at].place).tag() == tag)
                    return false;
            m_slots[at] = Slot{hash, i};
        }
        return true;
    }
    // The place of the tag, else -1.
    int find(const std::string &tag) const
    {
        const size_t hash = std::hash<std::string_view>{}(tag);
        // Probes the same sequence as build and stops at the first empty slot. After a failed
        // build the table is partial, but findMoves then gives up before any lookup.
        for (size_t at = hash & m_mask; m_slots[at].place >= 0; at = (at + 1) & m_mask)
            if (m_slots[at].hash == hash && m_group->items(m_slots[at].place).tag() == tag)
                return m_slots[at].place;
        return -1;
    }

private:
    struct Slot {
        size_t hash = 0;
        int place = -1;
    };
    const qcore::OutboundGroup *m_group = nullptr;
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
};

// Each place's old place when `next` holds the same tags as `base`, each once, in another order
// (the places before `firstMoved` are known to be kept); false otherwise.
bool findMoves(std::vector<int> &movedFrom, const qcore::OutboundGroup &base, const qcore::OutboundGroup &next,
               int firstMoved)
{
    TagPlaces placeOf;
    if (!placeOf.build(base, firstMoved))
        return false;
    const int n = next.items_size();
    movedFrom.resize(size_t(n));
    // Each old place may be used once, so a tag repeated in next fails too.
    std::vector<bool> taken(size_t(n), false);
    for (int i = 0; i < firstMoved; ++i)
        movedFrom[size_t(i)] = i;
    int guess = firstMoved;
    for (int i = firstMoved; i < n; ++i) {
        const std::string &tag = next.items(i).tag();
        // Rows mostly keep their order around the moved ones: try the place after the last found.
        int from = guess < n && !taken[size_t(guess)] && base.items(guess).tag() == tag ? guess : placeOf.find(tag);
        // A tag missing from base means the tags differ, and the caller falls back to a full diff.
        if (from < 0 || taken[size_t(from)])
            return false;
        taken[size_t(from)] = true;
        movedFrom[size_t(i)] = from;
        guess = from + 1;
    }
    return true;
}

// What changesBetween tells of the places (see GroupChanges).
void findChanges(GroupChanges &changes, const std::shared_ptr<const qcore::OutboundGroup> &base,
                 const qcore::OutboundGroup &next)
{
    // Groups of different sizes, or no base at all, leave movedFrom empty and sameTags unset,
    // which means a full diff.
    if (!base || base->items_size() != next.items_size())
        return;
    const int n = next.items_size();
    int firstMoved = 0;
    while (firstMoved < n && base->items(firstMoved).tag() == next.items(firstMoved).tag())
        ++firstMoved;
    // Other tags, or one repeated: the model diffs the whole group.
    if (firstMoved < n && !findMoves(changes.movedFrom, *base, next, firstMoved)) {
        changes.movedFrom.clear();
        return;
    }
    // True only when every tag kept its place, because then findMoves was never run.
    changes.sameTags = changes.movedFrom.empty();
    const std::string &was = base->selected();
    const std::string &now = next.selected();
    for (int i = 0; i < n; ++i) {
        const auto &a = base->items(changes.movedFrom.empty() ? i : changes.movedFrom[size_t(i)]);
        const auto &b = next.items(i);
        // When the selection moves, the rows of the old and new selected tag are listed even if
        // their data is equal, since their IsSelectedRole changes.
        const bool selection = was != now && (b.tag() == was || b.tag() == now);
        if (selection || !sameRowData(a, b)) {
            changes.changedRows.push_back(i);
            // Starting or stopping to rest, or to be a group, changes the lines drawn between
            // rows.
            changes.linesChange |= a.resting() != b.resting() || a.isgroup() != b.isgroup();
        }
    }
}

} // namespace

GroupChanges changesBetween(const std::shared_ptr<const qcore::OutboundGroup> &base, const qcore::OutboundGroup &next)
{
    GroupChanges changes;
    changes.base = base;
    findChanges(changes, base, next);
    // The partition is always made for next, even when no places are known.
    changes.partition = std::make_shared<const GroupPartition>(partitionOf(next));
    return changes;
}

// Sorts places into resting and awake ones. The footer count leaves out the tags "lowest" and
// "balance", and the speed-test count leaves out awake groups.
GroupPartition partitionOf(const qcore::OutboundGroup &group)
{
    GroupPartition p;
    p.awake.reserve(size_t(group.items_size()));
    for (int i = 0; i < group.items_size(); ++i) {
        const auto &o = group.items(i);
        if (o.resting()) {
            p.resting.push_back(i);
            continue;
        }
        p.awake.push_back(i);
        if (o.tag() != "lowest" && o.tag() != "balance")
            ++p.awakeForFooter;
        if (!o.isgroup())
            ++p.speedTestCount;
    }
    return p;
}

void releaseAside(std::shared_ptr<const qcore::OutboundGroup> group)
{
    // Small groups are let go of here; one still held elsewhere is freed by its last holder.
    if (!group || group->items_size() < 1000)
        return;
    freeOffLoop(std::move(group));
}

struct OutboundListModel::Row {
    // Unique among the rows: the tag itself, or the tag followed by "\0#" and a number for a
    // repeated tag.
    std::string key;
    // The apply that last matched this row, and its place in that group.
    quint64 epoch = 0;
    int target = 0;
    // As the core sent them.
    std::string tag, type, tagDisplay, detour, ip, country, org, insecure, selectedDisplay;
    int status = -1;
    int delay = 0;
    int sortDelay = 0;
    qint64 upSpeed = 0, downSpeed = 0;
    bool fromCache = false, isGroup = false, resting = false, upTesting = false, downTesting = false,
         upCached = false, downCached = false, deepSearch = false, selected = false;
    // Derived.
    QString qtag, name, nameWithDetour, typeText;
    ProxyRowState state = ProxyRowState::untested;
    ProxyRowState previous = ProxyRowState::untested;
    bool hasIp = false;
    bool hadIp = false;
    bool invalid = false;

    // The roles that differ from before, as bits.
    uint64_t update(const qcore::OutboundInfo &o, bool isSelected, bool first)
    {
        uint64_t changed = 0;
        auto text = [&](std::string &field, const std::string &value, uint64_t roles) {
            if (field != value) {
                field = value;
                changed |= roles;
            }
        };
        auto value = [&](auto &field, auto v, uint64_t roles) {
            if (field != v) {
                field = v;
                changed |= roles;
            }
        };
        // Captured before value(status, …) below overwrites the field.
        const bool statusChanged = status != int(o.status());
        text(tag, o.tag(), bit(TagRole) | bit(NameRole));
        text(type, o.type(), bit(TypeRole) | bit(InvalidRole));
        text(tagDisplay, o.tagdisplay(), bit(NameWithDetourRole));
        text(detour, o.detour(), bit(NameWithDetourRole));
        text(ip, o.ipinfo().ip(), bit(IpRole) | bit(HasIpRole));
        text(country, o.ipinfo().country_code(), bit(CountryCodeRole));
        text(org, o.ipinfo().org(), bit(OrgRole));
        text(insecure, o.insecurereason(), bit(InsecureReasonRole) | bit(NotSecureRole));
        text(selectedDisplay, o.groupselectedtagdisplay(), bit(GroupSelectedDisplayRole));
        value(status, int(o.status()), bit(TypeRole) | bit(InvalidRole));
        value(delay, int(o.urltestdelay()), bit(DelayRole));
        value(sortDelay, int(o.sortdelay()), bit(SortDelayRole));
        value(upSpeed, qint64(o.uploadspeed()), bit(UploadSpeedRole));
        value(downSpeed, qint64(o.downloadspeed()), bit(DownloadSpeedRole));
        value(fromCache, o.ipinfo().from_cache(), bit(HasIpRole));
        value(isGroup, o.isgroup(), bit(IsGroupRole));
        value(resting, o.resting(), bit(RestingRole));
        value(upTesting, o.uploadtesting(), bit(UploadTestingRole));
        value(downTesting, o.downloadtesting(), bit(DownloadTestingRole));
        value(upCached, o.uploadspeedcached(), bit(UploadCachedRole));
        value(downCached, o.downloadspeedcached(), bit(DownloadCachedRole));
        value(deepSearch, o.deepsearchavailable(), bit(DeepSearchRole));
        value(selected, isSelected, bit(IsSelectedRole));

        // Derived texts are rebuilt only when the roles they depend on changed.
        if (changed & bit(TagRole)) {
            qtag = qs(tag);
            name = OutboundInfoCard::name(o);
        }
        if (changed & bit(NameWithDetourRole))
            nameWithDetour = OutboundInfoCard::nameWithDetour(o);
        if (changed & bit(TypeRole) || statusChanged) {
            typeText = OutboundInfoCard::typeWithoutStatus(o);
            invalid = OutboundInfoCard::isInvalid(o);
        }
        const ProxyRowState before = state;
        const bool hadIpBefore = hasIp;
        // Row state and IP presence are recomputed on every update, and their changes are added as
        // bits below.
        state = OutboundInfoCard::rowState(o);
        hasIp = OutboundInfoCard::hasIp(o);
        if (first) {
            previous = state;
            hadIp = hasIp;
            return changed;
        }
        if (state != before)
            changed |= bit(RowStateRole);
        if (hasIp != hadIpBefore)
            changed |= bit(HasIpRole);
        // What the row was before its last change: the same data again changes nothing.
        if (changed != 0) {
            value(previous, before, bit(PreviousRowStateRole));
            value(hadIp, hadIpBefore, bit(FreshRole));
        }
        return changed;
    }
};

OutboundListModel::OutboundListModel(QObject *parent) : QAbstractListModel(parent)
{
    // m_timer spaces out applies; m_staleTimer, with interval 0, runs the next slice once pending
    // events are handled.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &OutboundListModel::applyPending);
    m_staleTimer.setSingleShot(true);
    m_staleTimer.setInterval(0);
    connect(&m_staleTimer, &QTimer::timeout, this, &OutboundListModel::readStaleSlice);
}

OutboundListModel::~OutboundListModel() = default;

int OutboundListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant OutboundListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= m_rows.size())
        return {};
    // data() is const but brings a stale row up to date before answering, through the model's
    // mutable state.
    readStale(size_t(index.row()));
    const Row &r = *m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return r.name;
    case TagRole:
        return r.qtag;
    case NameWithDetourRole:
        return r.nameWithDetour;
    case TypeRole:
        return r.typeText;
    case DelayRole:
        return r.delay;
    case SortDelayRole:
        return r.sortDelay;
    case RowStateRole:
        return enumName(r.state);
    case PreviousRowStateRole:
        return enumName(r.previous);
    case HasIpRole:
        return r.hasIp;
    case FreshRole:
        // True only for a row whose IP appeared in its last change.
        return r.hasIp && !r.hadIp;
    case IpRole:
        return qs(r.ip);
    case CountryCodeRole:
        return qs(r.country);
    case OrgRole:
        return qs(r.org);
    case IsGroupRole:
        return r.isGroup;
    case IsSelectedRole:
        return r.selected;
    case RestingRole:
        return r.resting;
    case UploadSpeedRole:
        return r.upSpeed;
    case DownloadSpeedRole:
        return r.downSpeed;
    case UploadTestingRole:
        return r.upTesting;
    case DownloadTestingRole:
        return r.downTesting;
    case UploadCachedRole:
        return r.upCached;
    case DownloadCachedRole:
        return r.downCached;
    case NotSecureRole:
        return !r.insecure.empty();
    case InsecureReasonRole:
        return qs(r.insecure);
    case InvalidRole:
        return r.invalid;
    case DeepSearchRole:
        return r.deepSearch;
    case GroupSelectedDisplayRole:
        return qs(r.selectedDisplay);
    default:
        return {};
    }
}

QHash<int, QByteArray> OutboundListModel::roleNames() const
{
    return {
        {TagRole, "tag"},
        {NameRole, "name"},
        {NameWithDetourRole, "nameWithDetour"},
        {TypeRole, "typeText"},
        {DelayRole, "delay"},
        {SortDelayRole, "sortDelay"},
        {RowStateRole, "rowState"},
        {PreviousRowStateRole, "previousRowState"},
        {HasIpRole, "hasIp"},
        {FreshRole, "fresh"},
        {IpRole, "ip"},
        {CountryCodeRole, "countryCode"},
        {OrgRole, "org"},
        {IsGroupRole, "isGroup"},
        {IsSelectedRole, "isSelected"},
        {RestingRole, "resting"},
        {UploadSpeedRole, "uploadSpeed"},
        {DownloadSpeedRole, "downloadSpeed"},
        {UploadTestingRole, "uploadTesting"},
        {DownloadTestingRole, "downloadTesting"},
        {UploadCachedRole, "uploadSpeedCached"},
        {DownloadCachedRole, "downloadSpeedCached"},
        {NotSecureRole, "notSecure"},
        {InsecureReasonRole, "insecureReason"},
        {InvalidRole, "invalid"},
        {DeepSearchRole, "deepSearchAvailable"},
        {GroupSelectedDisplayRole, "groupSelectedTagDisplay"},
    };
}

QString OutboundListModel::groupTag() const
{
    return m_group ? qs(m_group->tag()) : QString();
}

QString OutboundListModel::selectedTag() const
{
    return m_group ? qs(m_group->selected()) : QString();
}

QString OutboundListModel::tagAt(int row) const
{
    return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)]->qtag : QString();
}

int OutboundListModel::indexOfTag(const QString &tag) const
{
    // A linear scan; with repeated tags it finds the first row.
    const std::string wanted = tag.toStdString();
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i]->tag == wanted)
            return int(i);
    return -1;
}

void OutboundListModel::setGroup(std::shared_ptr<const qcore::OutboundGroup> group, GroupChanges changes)
{
    // A snapshot not yet applied is replaced and released, and only the latest one is applied.
    releaseAside(std::exchange(m_pending, std::move(group)));
    releaseAside(std::exchange(m_pendingChanges, std::move(changes)).base);
    m_hasPending = true;
    if (m_timer.isActive())
        return;
    // Example: with a 16 ms frame and 5 ms since the last apply, the timer waits 11 ms. Before the
    // first apply a full frame counts as elapsed, so it fires at once. While the timer runs, new
    // groups only replace the pending one.
    const auto since = m_sinceApply.isValid() ? std::chrono::milliseconds(m_sinceApply.elapsed()) : m_frame;
    m_timer.start(since >= m_frame ? std::chrono::milliseconds(0) : m_frame - since);
}

void OutboundListModel::applyPending()
{
    // Stopped as well when called while the timer still runs.
    m_timer.stop();
    if (!m_hasPending)
        return;
    m_hasPending = false;
    auto group = std::move(m_pending);
    m_pending.reset();
    apply(group, std::exchange(m_pendingChanges, {}));
}

OutboundListModel::Row *OutboundListModel::claim(std::string_view key, int target)
{
    // A key is claimed at most once per epoch; a second outbound with the same key gets null and
    // tries the next numbered key.
    const auto found = m_byKey.find(key);
    if (found == m_byKey.end() || found->second->epoch == m_epoch)
        return nullptr;
    found->second->epoch = m_epoch;
    found->second->target = target;
    return found->second;
}

bool OutboundListModel::applyChanges(const std::shared_ptr<const qcore::OutboundGroup> &group,
                                      const GroupChanges &changes)
{
    // False sends apply down the full path, and a shown group that is equal by pointer needs no
    // work.
    if (!group || !m_group || group->items_size() != count())
        return false;
    if (group == m_group)
        return true;
    // The changes must be computed against the group now shown. A snapshot replaced in setGroup
    // before it was applied leaves a different base, which is refused here.
    if (changes.base != m_group || (!changes.sameTags && changes.movedFrom.empty()))
        return false;
    if (!changes.movedFrom.empty()) {
        // By place, not in the rows: writing into tens of thousands of rows scattered over the
        // heap took longer than a frame.
        std::vector<int> target(m_rows.size());
        // target maps old row to new place. Example: movedFrom 0 2 3 1 gives target 0 3 1 2.
        for (size_t i = 0; i < changes.movedFrom.size(); ++i)
            target[size_t(changes.movedFrom[i])] = int(i);
        reorderKept(std::move(target));
        // The lines stay, but the cells show other rows.
        m_linesKept = false;
    }
    if (changes.changedRows.size() >= kStaleRows) {
        if (changes.linesChange)
            m_linesKept = false;
        // The group read here must outlive the stale rows; show keeps it as m_group, and apply
        // reads every stale row before the next group replaces it.
        markStale(*group, changes.changedRows);
        return true;
    }
    refreshData(*group, &changes.changedRows);
    return true;
}

void OutboundListModel::markStale(const qcore::OutboundGroup &group, const std::vector<int> &rows)
{
    m_reading = &group;
    // The flags are reset only when the row count changed; otherwise they are all zero after
    // readAllStale.
    if (m_stale.size() != m_rows.size())
        m_stale.assign(m_rows.size(), 0);
    // Rows next to each other are told together, with every role.
    for (size_t k = 0; k < rows.size();) {
        size_t end = k + 1;
        // Example: rows 4, 5, 6 and 9 give the ranges 4 to 6 and 9 to 9.
        while (end < rows.size() && rows[end] == rows[end - 1] + 1)
            ++end;
        for (size_t j = k; j < end; ++j) {
            char &stale = m_stale[size_t(rows[j])];
            m_staleCount += !stale;
            stale = 1;
        }
        // A dataChanged without roles tells the view that every role may have changed.
        emit dataChanged(index(rows[k], 0), index(rows[end - 1], 0));
        k = end;
    }
    // Slices start from the top again with each new batch.
    m_staleFrom = 0;
    if (m_staleCount > 0)
        m_staleTimer.start();
}

void OutboundListModel::readStale(size_t row) const
{
    if (m_staleCount == 0 || row >= m_stale.size() || !m_stale[row])
        return;
    m_stale[row] = 0;
    --m_staleCount;
    const auto &info = m_reading->items(int(row));
    // The changed bits are dropped, since dataChanged already went out with every role.
    m_rows[row]->update(info, info.tag() == m_reading->selected(), false);
}

void OutboundListModel::readStaleSlice()
{
    QElapsedTimer clock;
    clock.start();
    while (m_staleCount > 0 && m_staleFrom < m_stale.size()) {
        readStale(m_staleFrom++);
        // The clock is checked every 256 rows, so a slice lasts about 1 ms plus at most 256 rows
        // more.
        if ((m_staleFrom & 255) == 0 && clock.nsecsElapsed() > kStaleSliceNs)
            break;
    }
    if (m_staleFrom >= m_stale.size())
        m_staleFrom = 0;
    if (m_staleCount > 0)
        m_staleTimer.start();
}

void OutboundListModel::readAllStale()
{
    m_staleTimer.stop();
    for (size_t row = 0; m_staleCount > 0 && row < m_stale.size(); ++row)
        readStale(row);
}

void OutboundListModel::show(const std::shared_ptr<const qcore::OutboundGroup> &group, int before)
{
    // The old group is released only after the new one is in place, so it is not freed while still
    // shown.
    releaseAside(std::exchange(m_group, group));
    emit groupChanged();
    if (count() != before)
        emit countChanged();
}

void OutboundListModel::apply(const std::shared_ptr<const qcore::OutboundGroup> &group, GroupChanges changes)
{
    m_sinceApply.start();
    // Rows still to be read are read from the group they changed in, while their places hold.
    readAllStale();
    const int before = count();
    // Read by the grid once the group is shown.
    m_partition = std::move(changes.partition);
    // Rows in place: only the changed ones are read, and the lines over them stay unless a row
    // starts or stops resting or being a group.
    m_linesKept = true;
    const bool kept = applyChanges(group, changes);
    // The group shown until now is freed aside only once nothing here holds it.
    changes.base.reset();
    if (kept) {
        show(group, before);
        return;
    }
    m_linesKept = false;
    // A null group is treated as empty, so every row is removed.
    static const qcore::OutboundGroup empty;
    const qcore::OutboundGroup &g = group ? *group : empty;
    // A new epoch makes the claims of earlier applies count as unclaimed.
    ++m_epoch;
    // Each outbound takes the row of its tag; a repeated tag takes the next of "tag\0#n".
    const auto n = size_t(g.items_size());
    std::vector<Row *> matched(n, nullptr);
    std::vector<std::string> newKeys(n);
    // Views into newKeys, which keeps its size while this map is in use.
    std::unordered_map<std::string_view, int> fresh;
    for (size_t i = 0; i < n; ++i) {
        const std::string &tag = g.items(int(i)).tag();
        if ((matched[i] = claim(tag, int(i))))
            continue;
        std::string key = tag;
        // Example: rows "a" and "a\0#1" exist and three outbounds are tagged "a". The first claims
        // "a" and the second claims "a\0#1". The third finds both taken and gets the new key
        // "a\0#2".
        for (int k = 1; m_byKey.contains(key) || fresh.contains(key); ++k) {
            key = tag + std::string("\0#", 2) + std::to_string(k);
            if ((matched[i] = claim(key, int(i))))
                break;
        }
        if (matched[i])
            continue;
        newKeys[i] = std::move(key);
        fresh.emplace(newKeys[i], 0);
    }
    // Order matters here. Removing first leaves only claimed rows, whose targets are distinct
    // places in the new group. Reordering sorts them, and insertNew relies on that order to fill
    // the gaps.
    removeUnclaimed();
    std::vector<int> target(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        target[i] = m_rows[i]->target;
    reorderKept(std::move(target));
    insertNew(g, matched, newKeys);
    // New rows were updated when made, so this update gives them no bits and sends no signal for
    // them.
    refreshData(g, nullptr);
    show(group, before);
}

void OutboundListModel::removeUnclaimed()
{
    // From the end, one signal per run of rows no outbound took.
    size_t i = m_rows.size();
    // Working from the end keeps the indexes of earlier rows valid. Example: epochs cur, old, old,
    // cur, old remove row 4, then rows 1 to 2.
    while (i > 0) {
        if (m_rows[i - 1]->epoch == m_epoch) {
            --i;
            continue;
        }
        const size_t last = i - 1;
        size_t first = last;
        while (first > 0 && m_rows[first - 1]->epoch != m_epoch)
            --first;
        beginRemoveRows({}, int(first), int(last));
        for (size_t k = first; k <= last; ++k)
            m_byKey.erase(m_rows[k]->key);
        m_rows.erase(m_rows.begin() + qsizetype(first), m_rows.begin() + qsizetype(last) + 1);
        endRemoveRows();
        i = first;
    }
}

void OutboundListModel::reorderKept(std::vector<int> target)
{
    const size_t n = m_rows.size();
    // targets may skip places, such as those of rows not yet inserted, so only their order
    // matters.
    if (n < 2 || std::is_sorted(target.begin(), target.end()))
        return;
    // Two rows out of order cannot both stay, so many descents mean many moves: no need to look
    // for the longest run that keeps its order.
    size_t descents = 0;
    for (size_t i = 1; i < n; ++i)
        descents += target[i] < target[i - 1];
    std::vector<char> stays(n, 0);
    size_t moving = n;
    // With at most 128 descents the longest increasing run is found in n log n time; otherwise
    // moving stays n and a layout change follows.
    if (descents <= 2 * kSingleMoves) {
        // The longest run that keeps its order stays; only the others move.
        std::vector<int> tails, tailIndex, parent(n, -1);
        for (size_t i = 0; i < n; ++i) {
            // Example: targets 0 3 1 2. Target 1 replaces 3 as the tail of length two, and 2
            // extends the run to three. Rows 0, 2 and 3 stay, and row 1 alone moves.
            const auto at = std::lower_bound(tails.begin(), tails.end(), target[i]) - tails.begin();
            if (size_t(at) == tails.size()) {
                tails.push_back(target[i]);
                tailIndex.push_back(int(i));
            } else {
                tails[size_t(at)] = target[i];
                tailIndex[size_t(at)] = int(i);
            }
            parent[i] = at > 0 ? tailIndex[size_t(at) - 1] : -1;
        }
        for (int k = tailIndex.empty() ? -1 : tailIndex.back(); k >= 0; k = parent[size_t(k)])
            stays[size_t(k)] = 1;
        moving = n - tails.size();
    }

    if (moving > kSingleMoves) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Targets are distinct places in the new group: each row drops into its slot.
        const int places = *std::max_element(target.begin(), target.end()) + 1;
        std::vector<int> rowAt(size_t(places), -1);
        for (size_t i = 0; i < n; ++i)
            rowAt[size_t(target[i])] = int(i);
        std::vector<int> newRowOf(n);
        std::vector<RowPtr> reordered;
        reordered.reserve(n);
        for (int slot = 0; slot < places; ++slot) {
            if (rowAt[size_t(slot)] < 0)
                continue;
            newRowOf[size_t(rowAt[size_t(slot)])] = int(reordered.size());
            reordered.push_back(std::move(m_rows[size_t(rowAt[size_t(slot)])]));
        }
        m_rows = std::move(reordered);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &index : from)
            to.append(index.isValid() && size_t(index.row()) < n ? this->index(newRowOf[size_t(index.row())], 0)
                                                                   : QModelIndex());
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        return;
    }

    // Each moving row goes right after the staying (or already moved) row that precedes it.
    struct Entry {
        Row *row;
        int target;
        bool placed;
    };
    std::vector<Entry> rows(n);
    for (size_t i = 0; i < n; ++i)
        rows[i] = {m_rows[i].get(), target[i], stays[i] != 0};
    std::vector<std::pair<Row *, int>> movers;
    for (size_t i = 0; i < n; ++i)
        if (!stays[i])
            movers.emplace_back(m_rows[i].get(), target[i]);
    // Movers are placed in target order, each right after the last placed row whose target is
    // smaller. Every mover costs a scan of the rows, bounded by kSingleMoves movers.
    std::sort(movers.begin(), movers.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    for (const auto &[mover, wantedTarget] : movers) {
        size_t from = 0;
        while (rows[from].row != mover)
            ++from;
        size_t dest = 0;
        for (size_t k = 0; k < rows.size(); ++k)
            if (rows[k].placed && rows[k].target < wantedTarget)
                dest = k + 1;
        rows[from].placed = true;
        // Qt refuses a move onto a row's own place or just after it, and such a row is already in
        // place.
        if (dest == from || dest == from + 1)
            continue;
        beginMoveRows({}, int(from), int(from), {}, int(dest));
        // dest is counted before the removal, so a move down lands one place earlier. Example:
        // targets 0 3 1 2 move row 1 to dest 4, which is place 3.
        const size_t to = dest > from ? dest - 1 : dest;
        Entry moved = rows[from];
        rows.erase(rows.begin() + qsizetype(from));
        rows.insert(rows.begin() + qsizetype(to), moved);
        // m_rows follows the same move.
        auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const RowPtr &p) { return p.get() == moved.row; });
        RowPtr owned = std::move(*it);
        m_rows.erase(it);
        m_rows.insert(m_rows.begin() + qsizetype(to), std::move(owned));
        endMoveRows();
    }
}

void OutboundListModel::insertNew(const qcore::OutboundGroup &group, const std::vector<Row *> &matched,
                                  std::vector<std::string> &newKeys)
{
    const std::string &selected = group.selected();
    size_t r = 0;
    size_t i = 0;
    while (i < matched.size()) {
        // Kept rows are in the group's order already.
        if (matched[i]) {
            ++r;
            ++i;
            continue;
        }
        size_t j = i;
        // Unmatched outbounds that are next to each other are inserted as one block. Example:
        // matched, new, new, matched inserts two rows at row 1.
        while (j < matched.size() && !matched[j])
            ++j;
        std::vector<RowPtr> made;
        made.reserve(j - i);
        for (size_t k = i; k < j; ++k) {
            auto row = std::make_unique<Row>();
            row->key = std::move(newKeys[k]);
            row->epoch = m_epoch;
            row->target = int(k);
            const auto &info = group.items(int(k));
            row->update(info, info.tag() == selected, true);
            made.push_back(std::move(row));
        }
        beginInsertRows({}, int(r), int(r + made.size() - 1));
        for (const auto &row : made)
            m_byKey.emplace(row->key, row.get());
        m_rows.insert(m_rows.begin() + qsizetype(r), std::make_move_iterator(made.begin()),
                      std::make_move_iterator(made.end()));
        endInsertRows();
        r += j - i;
        i = j;
    }
}

void OutboundListModel::refreshData(const qcore::OutboundGroup &group, const std::vector<int> *rows)
{
    const std::string &selected = group.selected();
    int runStart = -1;
    uint64_t runMask = 0;
    // Each flush emits one dataChanged for a run, naming only the roles set in its bit mask.
    auto flush = [&](int end) {
        if (runStart < 0 || runMask == 0)
            return;
        QList<int> roles;
        for (int role = TagRole; role <= GroupSelectedDisplayRole; ++role)
            if (runMask & bit(Role(role)))
                roles.append(role);
        // DisplayRole is answered with the name, so it changes with NameRole.
        if (runMask & bit(NameRole))
            roles.append(Qt::DisplayRole);
        emit dataChanged(index(runStart, 0), index(end, 0), roles);
    };
    // A null list means every row; otherwise only the listed places are read.
    const size_t n = rows ? rows->size() : m_rows.size();
    int last = -1;
    for (size_t k = 0; k < n; ++k) {
        const int i = rows ? (*rows)[k] : int(k);
        const auto &info = group.items(i);
        const uint64_t mask = m_rows[size_t(i)]->update(info, info.tag() == selected, false);
        // Such a change also makes the lines over the rows stale.
        if (mask & (bit(RestingRole) | bit(IsGroupRole)))
            m_linesKept = false;
        // A run is rows next to each other with the same changed roles.
        if (mask != runMask || runStart < 0 || mask == 0 || i != last + 1) {
            flush(last);
            runStart = mask ? i : -1;
            runMask = mask;
        }
        last = i;
    }
    flush(last);
}

} // namespace wendrake

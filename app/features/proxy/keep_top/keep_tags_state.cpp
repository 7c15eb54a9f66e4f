/*
 * Holds the keep-tags dialog's state for one profile's proxies, each known by its index in profile
 * order, and derives what the dialog shows from it. The constructor interns tags, protocol names
 * and the countries read from tags. setLive and the search only record input; rebuild applies the
 * live group and the search when they changed. It then recomputes the shown rows, their sort, the
 * facet option counts and the chosen and live index lists. Callers set inputs and call rebuild
 * before reading any derived value, since accessors return what the last rebuild left.
 */
#include "features/proxy/keep_top/keep_tags_state.h"

#include "features/proxy/keep_top/keep_top_profile.h"
#include "features/proxy/model/outbound_info_card.h"
#include "features/proxy/overview/proxies_sorting.h"

#include <algorithm>
#include <climits>

namespace wendrake {

namespace {

// One shared empty info, so the speed sort can compare a row without live info as untested instead
// of needing a pointer check in the comparator.
const qcore::OutboundInfo &untested()
{
    static const qcore::OutboundInfo none;
    return none;
}

// Sorted (key, count) pairs from counts per key id, every selected key present.
std::vector<FacetCount> countsOf(const std::vector<QString> &keys, const std::vector<int> &counts,
                                 const QStringList &selected)
{
    // Selected keys are seeded first with a count of zero, so a ticked option stays in the menu
    // even when no row matches it; repeated selected keys collapse into one.
    std::vector<FacetCount> out;
    QHash<QString, size_t> at;
    for (const QString &key : selected) {
        if (!at.contains(key)) {
            at.insert(key, out.size());
            out.push_back({key, 0});
        }
    }
    // Keys with no rows are dropped unless selected, in which case their count is added to the
    // seeded entry.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (counts[i] == 0)
            continue;
        const auto found = at.constFind(keys[i]);
        if (found != at.constEnd()) {
            out[*found].count += counts[i];
        } else {
            at.insert(keys[i], out.size());
            out.push_back({keys[i], counts[i]});
        }
    }
    // Most rows first, ties by key. Example: keys A, B with counts 2, 0 and selection B, C give
    // A:2, B:0, C:0.
    std::sort(out.begin(), out.end(), [](const FacetCount &a, const FacetCount &b) {
        return a.count != b.count ? a.count > b.count : a.key < b.key;
    });
    return out;
}

} // namespace

// Maps the core's type names to display names; the empty type shows as "?".
QString protocolName(const QString &type)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("shadowsocks"), QStringLiteral("Shadowsocks")},
        {QStringLiteral("shadowsocksr"), QStringLiteral("ShadowsocksR")},
        {QStringLiteral("vless"), QStringLiteral("VLESS")},
        {QStringLiteral("vmess"), QStringLiteral("VMess")},
        {QStringLiteral("trojan"), QStringLiteral("Trojan")},
        {QStringLiteral("naive"), QStringLiteral("Naive")},
        {QStringLiteral("wireguard"), QStringLiteral("WireGuard")},
        {QStringLiteral("hysteria"), QStringLiteral("Hysteria")},
        {QStringLiteral("hysteria2"), QStringLiteral("Hysteria2")},
        {QStringLiteral("tuic"), QStringLiteral("TUIC")},
        {QStringLiteral("anytls"), QStringLiteral("AnyTLS")},
        {QStringLiteral("shadowtls"), QStringLiteral("ShadowTLS")},
        {QStringLiteral("ssh"), QStringLiteral("SSH")},
        {QStringLiteral("tor"), QStringLiteral("Tor")},
        {QStringLiteral("socks"), QStringLiteral("SOCKS")},
        {QStringLiteral("http"), QStringLiteral("HTTP")},
        {QStringLiteral("warp"), QStringLiteral("WARP")},
        {QStringLiteral("masque"), QStringLiteral("MASQUE")},
        {QStringLiteral("psiphon"), QStringLiteral("Psiphon")},
        {QStringLiteral("mieru"), QStringLiteral("Mieru")},
        {QStringLiteral("awg"), QStringLiteral("Awg")},
        {QStringLiteral("dnstt"), QStringLiteral("DNSTT")},
        {QStringLiteral("xray"), QStringLiteral("xray")},
        {QString(), QStringLiteral("?")},
    };
    const auto found = names.constFind(type);
    if (found != names.constEnd())
        return *found;
    // An unknown type keeps its text with the first letter upper-cased, so "foo" becomes "Foo".
    return type.left(1).toUpper() + type.mid(1);
}

// No usable delay becomes 0, which every caller here treats as not answering.
int keepTagsDelayOf(const qcore::OutboundInfo &info)
{
    return usableDelay(info).value_or(0);
}

// Cuts a tag from its section mark to the end of that line and drops trailing blanks. Example: "A
// §x\nB" gives "A\nB", and "A §x" gives "A".
QString placeholderTagDisplay(const QString &tag)
{
    const qsizetype mark = tag.indexOf(QChar(0x00A7));
    if (mark < 0)
        return tag;
    const auto trimmedEnd = [](QString text) {
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1).isSpace())
            --end;
        text.truncate(end);
        return text;
    };
    const qsizetype lineEnd = tag.indexOf(u'\n', mark);
    const QString head = trimmedEnd(tag.left(mark));
    return trimmedEnd(lineEnd < 0 ? head : head + tag.mid(lineEnd));
}

// Counts each value in first-seen order, then hands the counts to countsOf for the selection and
// the sort.
std::vector<FacetCount> facetCounts(const QStringList &values, const QStringList &selected)
{
    std::vector<QString> keys;
    std::vector<int> counts;
    QHash<QString, size_t> at;
    for (const QString &value : values) {
        const auto found = at.constFind(value);
        if (found != at.constEnd()) {
            ++counts[*found];
        } else {
            at.insert(value, keys.size());
            keys.push_back(value);
            counts.push_back(1);
        }
    }
    return countsOf(keys, counts, selected);
}

// Countries with one or two proxies are grouped; those with none or three and more stay out. They
// are sorted by count, most first, then by code, and put four to a group keyed "+0", "+1" and so
// on. Example: six small countries fill "+0" with four and "+1" with two.
SmallCountryGroups smallCountryGroups(const QHash<QString, int> &countryCounts)
{
    std::vector<std::pair<QString, int>> small;
    for (auto it = countryCounts.cbegin(); it != countryCounts.cend(); ++it)
        if (it.value() > 0 && it.value() < 3)
            small.emplace_back(it.key(), it.value());
    std::sort(small.begin(), small.end(),
              [](const auto &a, const auto &b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
    SmallCountryGroups groups;
    for (size_t k = 0; k < small.size(); ++k) {
        const QString key = u'+' + QString::number(k / 4);
        groups.codesOf[key].append(small[k].first);
        groups.groupOf.insert(small[k].first, key);
    }
    return groups;
}

// A repeated tag is skipped and its first occurrence keeps the index, so every index maps to one
// distinct tag.
KeepTagsState::KeepTagsState(const std::vector<Proxy> &proxies, const QStringList &keepTags)
{
    QHash<QString, int> protocolIds, flagIds;
    m_tags.reserve(proxies.size());
    for (const Proxy &proxy : proxies) {
        if (m_position.contains(proxy.tag))
            continue;
        const int index = int(m_tags.size());
        m_position.insert(proxy.tag, index);
        // The UTF-8 map lets applyLive look up the core's std::string tags without converting each
        // one.
        m_byUtf8.emplace(proxy.tag.toStdString(), index);
        m_tags.push_back(proxy.tag);
        m_lowered.push_back(proxy.tag.toLower());
        const QString name = protocolName(proxy.type);
        auto id = protocolIds.constFind(name);
        if (id == protocolIds.constEnd()) {
            id = protocolIds.insert(name, int(m_protocolNames.size()));
            m_protocolNames.push_back(name);
        }
        m_protocol.push_back(*id);
        // A flag read from the tag is interned into m_flagCodes; rows without one get -1, meaning
        // the "*" entry.
        const std::optional<QString> flag = wendrake::countryOf(proxy.tag);
        int flagId = -1;
        if (flag) {
            auto known = flagIds.constFind(*flag);
            if (known == flagIds.constEnd()) {
                known = flagIds.insert(*flag, int(m_flagCodes.size()));
                m_flagCodes.push_back(*flag);
            }
            flagId = *known;
        }
        m_flagCountry.push_back(flagId);
    }
    m_chosen.assign(m_tags.size(), 0);
    // Kept tags that are not among the proxies are ignored.
    for (const QString &tag : keepTags) {
        const int index = indexOf(tag);
        if (index >= 0)
            m_chosen[size_t(index)] = 1;
    }
    // No live info, no country and every row passing the search until the first rebuild fills
    // them.
    m_liveInfo.assign(m_tags.size(), nullptr);
    m_country.assign(m_tags.size(), -1);
    m_searchOk.assign(m_tags.size(), 1);
}

// Only a different group marks the live data dirty; rebuild also compares against the last applied
// group.
void KeepTagsState::setLive(Group group)
{
    if (group != m_group) {
        m_group = std::move(group);
        m_liveDirty = true;
    }
}

// Returns true when the status was just turned on.
bool KeepTagsState::flipStatus(KeepTagsStatus status)
{
    bool &on = m_status[size_t(status)];
    const bool wasOff = !on;
    on = !on;
    return wasOff;
}

// Out-of-range indices are ignored, and a second toggle undoes the first.
void KeepTagsState::toggle(int index)
{
    if (index >= 0 && index < count())
        m_chosen[size_t(index)] ^= 1;
}

// Replaces the whole choice; every index must be a valid tag index.
void KeepTagsState::setChosen(const std::vector<int> &indices)
{
    m_chosen.assign(m_tags.size(), 0);
    for (int index : indices)
        m_chosen[size_t(index)] = 1;
}

// Adds the rows shown at the last rebuild to the choice without clearing the others.
void KeepTagsState::chooseShown()
{
    for (int index : m_shown)
        m_chosen[size_t(index)] = 1;
}

void KeepTagsState::clearChosen()
{
    m_chosen.assign(m_tags.size(), 0);
}

// Without live info, the placeholder carries the tag, its cleaned display text and the interned
// protocol, so a tile can still draw the row.
qcore::OutboundInfo KeepTagsState::info(int index) const
{
    if (const auto *live = liveInfo(index))
        return *live;
    qcore::OutboundInfo placeholder;
    placeholder.set_tag(tagAt(index).toStdString());
    placeholder.set_tagdisplay(placeholderTagDisplay(tagAt(index)).toStdString());
    placeholder.set_type(protocolAt(index).toStdString());
    return placeholder;
}

// Answering holds for every row when nothing is live; otherwise it needs live info with a positive
// delay.
bool KeepTagsState::hasStatus(int index, KeepTagsStatus status) const
{
    if (status == KeepTagsStatus::paused)
        return paused(index);
    if (!m_live)
        return true;
    const auto *live = liveInfo(index);
    return live && keepTagsDelayOf(*live) > 0;
}

std::optional<QString> KeepTagsState::countryOf(int index) const
{
    const int id = m_country[size_t(index)];
    if (id < 0)
        return std::nullopt;
    return m_countryCodes[size_t(id)];
}

QString KeepTagsState::countryEntry(int index) const
{
    const int id = m_country[size_t(index)];
    return id < 0 ? QStringLiteral("*") : m_entryOfCountry[size_t(id)];
}

// The skipped facet's filter is ignored, so a facet's own filter does not hide the rows counted
// for its options. Status slot 0 is answering and slot 1 is paused.
bool KeepTagsState::passes(int index, KeepTagsFacet skip) const
{
    if (!m_searchOk[size_t(index)])
        return false;
    if (skip != KeepTagsFacet::country && !m_countryFilter.isEmpty() && !m_countryFilter.contains(countryEntry(index)))
        return false;
    if (skip != KeepTagsFacet::protocol && !m_protocolFilter.isEmpty() && !m_protocolFilter.contains(protocolAt(index)))
        return false;
    if (skip == KeepTagsFacet::status || (!m_status[0] && !m_status[1]))
        return true;
    return (m_status[0] && hasStatus(index, KeepTagsStatus::answering)) ||
           (m_status[1] && hasStatus(index, KeepTagsStatus::paused));
}

// The stored pointers point into the current group's items; group entries are skipped and the
// first outbound with a given tag wins.
void KeepTagsState::applyLive()
{
    m_liveDirty = false;
    m_appliedGroup = m_group;
    std::fill(m_liveInfo.begin(), m_liveInfo.end(), nullptr);
    bool any = false;
    if (m_group) {
        for (const auto &outbound : m_group->items()) {
            if (outbound.isgroup())
                continue;
            any = true;
            const auto found = m_byUtf8.find(outbound.tag());
            if (found != m_byUtf8.end() && !m_liveInfo[size_t(found->second)])
                m_liveInfo[size_t(found->second)] = &outbound;
        }
    }
    // Live needs a group holding at least one non-group outbound.
    m_live = m_group && any;

    // Countries are interned: the tags' flags first, then what the core found, by its raw text.
    m_countryCodes = m_flagCodes;
    QHash<QString, int> ids;
    for (size_t c = 0; c < m_flagCodes.size(); ++c)
        ids.insert(m_flagCodes[c], int(c));
    // Raw codes are cached, failures as -1, so each distinct raw string is converted at most once.
    // Only strings of at most 8 bytes that upper-case to two characters count; "jp" becomes "JP"
    // and shares the id of a "JP" flag.
    std::unordered_map<std::string, int> rawIds;
    std::vector<int> perCountry(m_countryCodes.size(), 0);
    for (size_t i = 0; i < m_tags.size(); ++i) {
        int id = -1;
        if (const auto *live = m_liveInfo[i]) {
            const std::string &raw = live->ipinfo().country_code();
            if (!raw.empty() && raw.size() <= 8) {
                const auto seen = rawIds.find(raw);
                if (seen != rawIds.end()) {
                    id = seen->second;
                } else {
                    const QString text = QString::fromStdString(raw).toUpper();
                    if (text.size() == 2) {
                        auto known = ids.constFind(text);
                        if (known == ids.constEnd()) {
                            known = ids.insert(text, int(m_countryCodes.size()));
                            m_countryCodes.push_back(text);
                            perCountry.push_back(0);
                        }
                        id = *known;
                    }
                    rawIds.emplace(raw, id);
                }
            }
        }
        // Without a usable live code, the row falls back to the flag read from its tag.
        if (id < 0)
            id = m_flagCountry[i];
        m_country[i] = id;
        if (id >= 0)
            ++perCountry[size_t(id)];
    }
    // Per-code counts of the rows decide the small groups; each code's entry is then its group
    // key, or the code itself when it is not grouped.
    QHash<QString, int> counts;
    for (size_t c = 0; c < m_countryCodes.size(); ++c)
        if (perCountry[c] > 0)
            counts.insert(m_countryCodes[c], perCountry[c]);
    m_small = smallCountryGroups(counts);
    m_entryOfCountry.resize(m_countryCodes.size());
    for (size_t c = 0; c < m_countryCodes.size(); ++c)
        m_entryOfCountry[c] = m_small.groupOf.value(m_countryCodes[c], m_countryCodes[c]);
}

// Case-insensitive substring match of the trimmed text on the tag; a blank search passes every
// row.
void KeepTagsState::applySearch()
{
    m_searchDirty = false;
    m_appliedSearch = m_search;
    const QString needle = m_search.trimmed().toLower();
    for (size_t i = 0; i < m_tags.size(); ++i)
        m_searchOk[i] = needle.isEmpty() || m_lowered[i].contains(needle);
}

// The live data and the search are applied again only when marked dirty or when their value moved
// since the last apply.
void KeepTagsState::rebuild()
{
    if (m_liveDirty || m_group != m_appliedGroup)
        applyLive();
    if (m_searchDirty || m_search != m_appliedSearch)
        applySearch();

    // Entry keys: countries' entries and "*", then protocols, each with a filter flag.
    QHash<QString, int> entryIds;
    // Countries in the same small group share one entry id; "*" comes last for rows without a
    // country.
    std::vector<QString> entryKeys;
    std::vector<int> entryOfCountry(m_countryCodes.size());
    for (size_t c = 0; c < m_countryCodes.size(); ++c) {
        auto id = entryIds.constFind(m_entryOfCountry[c]);
        if (id == entryIds.constEnd()) {
            id = entryIds.insert(m_entryOfCountry[c], int(entryKeys.size()));
            entryKeys.push_back(m_entryOfCountry[c]);
        }
        entryOfCountry[c] = *id;
    }
    const int others = int(entryKeys.size());
    entryKeys.push_back(QStringLiteral("*"));
    std::vector<char> entryIn(entryKeys.size());
    for (size_t e = 0; e < entryKeys.size(); ++e)
        entryIn[e] = m_countryFilter.contains(entryKeys[e]);
    std::vector<char> protocolIn(m_protocolNames.size());
    for (size_t p = 0; p < m_protocolNames.size(); ++p)
        protocolIn[p] = m_protocolFilter.contains(m_protocolNames[p]);
    const bool countryFiltered = !m_countryFilter.isEmpty(), protocolFiltered = !m_protocolFilter.isEmpty();
    const bool statusFiltered = m_status[0] || m_status[1];

    std::vector<int> entryCounts(entryKeys.size(), 0), protocolCounts(m_protocolNames.size(), 0);
    m_statusCounts = {0, 0};
    m_shown.clear();
    m_chosenCount = 0;
    m_asleep = 0;
    for (size_t i = 0; i < m_tags.size(); ++i) {
        const int index = int(i);
        const bool chosen = m_chosen[i] != 0;
        m_chosenCount += chosen;
        const auto *live = m_liveInfo[i];
        // While live, a row is paused when the core has no outbound for it or the outbound is
        // resting; while not live, no row is paused.
        const bool isPaused = m_live && !(live && !live->resting());
        m_asleep += isPaused;
        const bool searchOk = m_searchOk[i] != 0;
        const int countryId = m_country[i];
        const int entry = countryId < 0 ? others : entryOfCountry[size_t(countryId)];
        const bool countryOk = !countryFiltered || entryIn[size_t(entry)];
        const bool protocolOk = !protocolFiltered || protocolIn[size_t(m_protocol[i])];
        const bool answers = !m_live || (live && keepTagsDelayOf(*live) > 0);
        const bool statusOk = !statusFiltered || (m_status[0] && answers) || (m_status[1] && isPaused);
        // Each facet is counted under the other filters but not its own, so an option's count is
        // how many rows picking it would show. Status counts respect country and protocol only.
        if (searchOk) {
            if (countryOk && protocolOk) {
                m_statusCounts[0] += answers;
                m_statusCounts[1] += isPaused;
            }
            if (protocolOk && statusOk)
                ++entryCounts[size_t(entry)];
            if (countryOk && statusOk)
                ++protocolCounts[size_t(m_protocol[i])];
        }
        // With showChosen on, chosen rows stay shown even when the filters drop them.
        if ((searchOk && countryOk && protocolOk && statusOk) || (chosen && m_showChosen))
            m_shown.push_back(index);
    }
    if (!m_live)
        m_asleep = 0;

    switch (m_sort) {
    case KeepTagsSort::profile:
        break;
    // Rows without a positive delay sort last via INT_MAX; the stable sort keeps profile order
    // among equal delays.
    case KeepTagsSort::ping: {
        std::vector<std::pair<int, int>> keyed;
        keyed.reserve(m_shown.size());
        for (int index : m_shown) {
            const auto *live = m_liveInfo[size_t(index)];
            const int delay = live ? keepTagsDelayOf(*live) : 0;
            keyed.emplace_back(delay > 0 ? delay : INT_MAX, index);
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (size_t k = 0; k < keyed.size(); ++k)
            m_shown[k] = keyed[k].second;
        break;
    }
    // Rows without live info are compared as untested rather than skipped.
    case KeepTagsSort::download:
    case KeepTagsSort::upload: {
        const bool upload = m_sort == KeepTagsSort::upload;
        std::stable_sort(m_shown.begin(), m_shown.end(), [&](int a, int b) {
            const auto *x = m_liveInfo[size_t(a)];
            const auto *y = m_liveInfo[size_t(b)];
            return compareBySpeeds(x ? *x : untested(), y ? *y : untested(), upload) < 0;
        });
        break;
    }
    }

    m_protocolOptions = countsOf(m_protocolNames, protocolCounts, m_protocolFilter);
    m_countryOptions = countsOf(entryKeys, entryCounts, m_countryFilter);
    // Single countries first, then the groups of small ones, then the proxies without a country.
    std::stable_partition(m_countryOptions.begin(), m_countryOptions.end(),
                          [](const FacetCount &o) { return !o.key.startsWith(u'+') && o.key != u'*'; });
    std::stable_partition(m_countryOptions.begin(), m_countryOptions.end(),
                          [](const FacetCount &o) { return o.key != u'*'; });

    // The chosen lists are built in profile order and cover every chosen row; chosenNotShown holds
    // the chosen rows the filters hide.
    m_chosenLive.clear();
    m_chosenNotShown.clear();
    std::vector<char> isShown(m_tags.size(), 0);
    m_shownLive.clear();
    for (int index : m_shown) {
        isShown[size_t(index)] = 1;
        if (awake(index))
            m_shownLive.push_back(index);
    }
    for (size_t i = 0; i < m_tags.size(); ++i) {
        if (!m_chosen[i])
            continue;
        if (awake(int(i)))
            m_chosenLive.push_back(int(i));
        if (!isShown[i])
            m_chosenNotShown.push_back(int(i));
    }
}

// Profile order, with each tag once since tags were deduplicated.
QStringList KeepTagsState::chosenTags() const
{
    QStringList out;
    for (size_t i = 0; i < m_tags.size(); ++i)
        if (m_chosen[i])
            out << m_tags[i];
    return out;
}

// Only shown rows with live info are candidates; the tags fastestProxies returns are mapped back
// to indices.
std::vector<int> KeepTagsState::fastestShown(int count) const
{
    std::vector<const qcore::OutboundInfo *> live;
    for (int index : m_shown)
        if (const auto *info = m_liveInfo[size_t(index)])
            live.push_back(info);
    std::vector<int> out;
    for (const QString &tag : fastestProxies(live, count))
        out.push_back(indexOf(tag));
    return out;
}

} // namespace wendrake

#pragma once

#include "quorvelcore/proto/qcore.pb.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace wendrake {

enum class KeepTagsSort { profile, ping, download, upload };
enum class KeepTagsStatus { answering, paused };
// The filter that a count leaves out.
enum class KeepTagsFacet { none, country, protocol, status };

// "vless" -> "VLESS"; a type outside the table keeps its text with the first letter upper-cased.
QString protocolName(const QString &type);
// The URL-test delay in 1..64999, else (untested) the sort delay in 1..64999, else 0.
int keepTagsDelayOf(const qcore::OutboundInfo &info);
// The tag without what follows the first "§" on its line, trailing blanks trimmed.
QString placeholderTagDisplay(const QString &tag);

struct FacetCount {
    QString key;
    int count = 0;
    bool operator==(const FacetCount &) const = default;
};
// Every selected key seeded at 0, then one per value; most first, then by key.
std::vector<FacetCount> facetCounts(const QStringList &values, const QStringList &selected);

// Countries with one or two proxies, most first then by code, cut into groups of four keyed
// "+0", "+1", ...
struct SmallCountryGroups {
    QHash<QString, QStringList> codesOf;
    QHash<QString, QString> groupOf;
};
SmallCountryGroups smallCountryGroups(const QHash<QString, int> &countryCounts);

// Everything the keep-tags dialog shows, derived in one pass from its inputs and state. Tags are
// addressed by their index in the profile's list (profile order); a tag that repeats in the list
// is kept once, at its first place.
class KeepTagsState {
public:
    using Group = std::shared_ptr<const qcore::OutboundGroup>;

    struct Proxy {
        QString tag;
        QString type;
    };

    KeepTagsState(const std::vector<Proxy> &proxies, const QStringList &keepTags);

    // Inputs and state; each is applied at the next rebuild().
    void setLive(Group group);
    void setSearch(const QString &text) { m_search = text; }
    void setSort(KeepTagsSort sort) { m_sort = sort; }
    void setCountryFilter(const QStringList &keys) { m_countryFilter = keys; }
    void setProtocolFilter(const QStringList &keys) { m_protocolFilter = keys; }
    // Returns whether the status was off before.
    bool flipStatus(KeepTagsStatus status);
    void setShowChosen(bool on) { m_showChosen = on; }
    void toggle(int index);
    void setChosen(const std::vector<int> &indices);
    void chooseShown();
    void clearChosen();

    void rebuild();

    // Fixed for the dialog's life.
    int count() const { return int(m_tags.size()); }
    const QString &tagAt(int index) const { return m_tags[size_t(index)]; }
    const QString &protocolAt(int index) const { return m_protocolNames[size_t(m_protocol[size_t(index)])]; }
    int indexOf(const QString &tag) const { return m_position.value(tag, -1); }

    const QString &search() const { return m_search; }
    KeepTagsSort sort() const { return m_sort; }
    const QStringList &countryFilter() const { return m_countryFilter; }
    const QStringList &protocolFilter() const { return m_protocolFilter; }
    bool statusOn(KeepTagsStatus status) const { return m_status[size_t(status)]; }
    bool showChosen() const { return m_showChosen; }
    bool chosen(int index) const { return m_chosen[size_t(index)] != 0; }

    // Derived at the last rebuild.
    bool live() const { return m_live; }
    const Group &liveGroup() const { return m_group; }
    // The live outbound of a tag, or none.
    const qcore::OutboundInfo *liveInfo(int index) const { return m_liveInfo[size_t(index)]; }
    // The live outbound, or a stand-in that shows the tag without any measurement.
    qcore::OutboundInfo info(int index) const;
    // Asleep: while live, the core does not report it, or reports it resting.
    bool paused(int index) const { return m_live && !awake(index); }
    // Reported by the core and not resting: it can be pinged and tested.
    bool awake(int index) const
    {
        const auto *live = m_liveInfo[size_t(index)];
        return live && !live->resting();
    }
    bool hasStatus(int index, KeepTagsStatus status) const;
    std::optional<QString> countryOf(int index) const;
    QString countryEntry(int index) const;
    bool passes(int index, KeepTagsFacet skip = KeepTagsFacet::none) const;
    const std::vector<int> &shown() const { return m_shown; }
    int statusCount(KeepTagsStatus status) const { return m_statusCounts[size_t(status)]; }
    const std::vector<FacetCount> &protocolOptions() const { return m_protocolOptions; }
    const std::vector<FacetCount> &countryOptions() const { return m_countryOptions; }
    const SmallCountryGroups &smallGroups() const { return m_small; }
    int chosenCount() const { return m_chosenCount; }
    const std::vector<int> &chosenLive() const { return m_chosenLive; }
    const std::vector<int> &shownLive() const { return m_shownLive; }
    int asleepCount() const { return m_asleep; }
    const std::vector<int> &chosenNotShown() const { return m_chosenNotShown; }
    // The chosen tags in profile order.
    QStringList chosenTags() const;
    // The tags of at most `count` shown outbounds with a usable delay, fastest first.
    std::vector<int> fastestShown(int count = 10) const;

private:
    void applyLive();
    void applySearch();

    // Per tag, fixed.
    std::vector<QString> m_tags, m_lowered;
    std::vector<int> m_protocol;
    std::vector<QString> m_protocolNames;
    // The country of the flag in each tag, as an index into m_flagCodes, or -1.
    std::vector<int> m_flagCountry;
    std::vector<QString> m_flagCodes;
    QHash<QString, int> m_position;
    std::unordered_map<std::string, int> m_byUtf8;

    // Inputs and state.
    Group m_group, m_appliedGroup;
    bool m_liveDirty = true;
    QString m_search, m_appliedSearch;
    bool m_searchDirty = true;
    KeepTagsSort m_sort = KeepTagsSort::profile;
    QStringList m_countryFilter, m_protocolFilter;
    std::array<bool, 2> m_status{true, false};
    bool m_showChosen = true;
    std::vector<char> m_chosen;

    // Derived from the live group.
    bool m_live = false;
    std::vector<const qcore::OutboundInfo *> m_liveInfo;
    std::vector<int> m_country; // index into m_countryCodes, or -1
    std::vector<QString> m_countryCodes;
    SmallCountryGroups m_small;
    // Per country code: its entry key.
    std::vector<QString> m_entryOfCountry;
    std::vector<char> m_searchOk;

    // Derived at each rebuild.
    std::vector<int> m_shown, m_chosenLive, m_shownLive, m_chosenNotShown;
    std::array<int, 2> m_statusCounts{0, 0};
    std::vector<FacetCount> m_protocolOptions, m_countryOptions;
    int m_chosenCount = 0;
    int m_asleep = 0;
};

} // namespace wendrake

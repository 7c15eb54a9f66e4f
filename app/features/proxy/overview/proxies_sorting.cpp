/*
 * Ordering helpers for the proxy list: speed comparison in tiers, UTF-16 order over UTF-8 tags,
 * selection of the fastest delays and the upload test size. `sortOutbounds` first reduces each
 * outbound to a fixed key record and stable-sorts those records. It then writes the item pointers
 * back in the new order and finally moves a kept selection to its remembered index. The key
 * records in `speedKeys` encode the same order that `compareBySpeeds` computes by hand.
 */
#include "features/proxy/overview/proxies_sorting.h"

#include "core/provider/provider.h"
#include "features/proxy/model/outbound_info_card.h"
#include "features/settings/data/config_options.h"

#include <algorithm>
#include <array>

namespace wendrake {

namespace {

// A measured speed ranks 0 when fresh and 1 when cached; an unmeasured speed ranks 2.
int tierOf(qint64 speed, bool cached)
{
    if (speed > 0)
        return cached ? 1 : 0;
    return 2;
}

// Lower tier comes first; within a tier the higher speed leads. For example, 500 against 300 in
// the same tier gives -1, and two unmeasured speeds give 0.
int bySpeed(qint64 speedA, bool cachedA, qint64 speedB, bool cachedB)
{
    const int tierA = tierOf(speedA, cachedA);
    const int tierB = tierOf(speedB, cachedB);
    if (tierA != tierB)
        return tierA < tierB ? -1 : 1;
    if (speedA > 0 && speedA != speedB)
        return speedA > speedB ? -1 : 1;
    return 0;
}

// Code point starting at `i` of valid or broken UTF-8; a broken byte stands for itself.
char32_t decodeAt(std::string_view s, size_t i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto cont = [&](size_t k) -> int {
        if (i + k >= s.size())
            return -1;
        const auto b = static_cast<unsigned char>(s[i + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    // Example: the bytes C3 A9 decode to 0xE9. A lead byte whose continuation bytes are missing,
    // or any byte from 0xF8 up, returns the byte itself.
    if (b0 < 0x80)
        return b0;
    if ((b0 & 0xE0) == 0xC0) {
        if (int c1 = cont(1); c1 >= 0)
            return char32_t(((b0 & 0x1F) << 6) | c1);
    } else if ((b0 & 0xF0) == 0xE0) {
        int c1 = cont(1), c2 = cont(2);
        if (c1 >= 0 && c2 >= 0)
            return char32_t(((b0 & 0x0F) << 12) | (c1 << 6) | c2);
    } else if ((b0 & 0xF8) == 0xF0) {
        int c1 = cont(1), c2 = cont(2), c3 = cont(3);
        if (c1 >= 0 && c2 >= 0 && c3 >= 0)
            return char32_t(((b0 & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3);
    }
    return b0;
}

// The first UTF-16 unit of a code point.
char32_t firstUnit(char32_t cp)
{
    // Example: U+1F600 gives 0xD800 + (0xF600 >> 10) = 0xD83D. Supplementary code points therefore
    // sort below U+E000 through U+FFFF, as they do in UTF-16.
    return cp >= 0x10000 ? char32_t(0xD800 + ((cp - 0x10000) >> 10)) : cp;
}

} // namespace

int compareBySpeeds(const qcore::OutboundInfo &a, const qcore::OutboundInfo &b, bool upload)
{
    // The chosen direction decides first, the other direction breaks ties, then valid delays come
    // before invalid ones, and finally the lower delay wins.
    const int up = bySpeed(a.uploadspeed(), a.uploadspeedcached(), b.uploadspeed(), b.uploadspeedcached());
    const int down =
        bySpeed(a.downloadspeed(), a.downloadspeedcached(), b.downloadspeed(), b.downloadspeedcached());
    const int first = upload ? up : down;
    if (first != 0)
        return first;
    const int second = upload ? down : up;
    if (second != 0)
        return second;
    const bool validA = isValidDelay(a.urltestdelay());
    const bool validB = isValidDelay(b.urltestdelay());
    if (validA != validB)
        return validA ? -1 : 1;
    if (validA && a.urltestdelay() != b.urltestdelay())
        return a.urltestdelay() < b.urltestdelay() ? -1 : 1;
    return 0;
}

QStringList fastestProxies(const std::vector<const qcore::OutboundInfo *> &outbounds, int limit)
{
    std::vector<std::pair<int, const qcore::OutboundInfo *>> timed;
    timed.reserve(outbounds.size());
    for (const auto *outbound : outbounds)
        if (const auto delay = usableDelay(*outbound))
            timed.emplace_back(*delay, outbound);
    // Outbounds without a usable delay are dropped; the stable sort keeps input order among equal
    // delays, and a negative limit yields no tags.
    std::stable_sort(timed.begin(), timed.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    QStringList tags;
    for (size_t i = 0; i < timed.size() && qsizetype(i) < qsizetype(std::max(limit, 0)); ++i)
        tags << QString::fromStdString(timed[i].second->tag());
    return tags;
}

qint64 uploadTestBytesFor(int megabytes)
{
    // Example: 0 clamps to 1 MiB, or 1,048,576 bytes; 80 clamps to 50 MiB, or 52,428,800 bytes.
    return qint64(std::clamp(megabytes, 1, 50)) * 1'048'576;
}

qint64 uploadTestBytes(ProviderContainer &container)
{
    return uploadTestBytesFor(container.read(ConfigOptions::uploadTestSize)->state());
}

int compareUtf16Order(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    // If one string is a prefix of the other, the shorter string comes first.
    if (i == n)
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    // Back to the start of the code point that differs.
    size_t start = i;
    // Stepping back over continuation bytes of `a` is enough, because both strings share the bytes
    // before `i`.
    while (start > 0 && (static_cast<unsigned char>(a[start]) & 0xC0) == 0x80)
        --start;
    const char32_t ua = firstUnit(decodeAt(a, start));
    const char32_t ub = firstUnit(decodeAt(b, start));
    if (ua != ub)
        return ua < ub ? -1 : 1;
    // Same first unit (two supplementary code points, or broken bytes): code point order agrees.
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
}

namespace {

// The comparison of an order as numbers read once per outbound, so that sorting tens of thousands
// compares small records instead of following every message. Equal keys keep the core's order.
struct SortEntry {
    // `keys[0]` puts groups (0) before plain outbounds (1). The remaining slots hold the order's
    // keys and stay zero when unused, so arrays compare lexicographically.
    std::array<qint64, 7> keys{};
    std::string_view name;
    qcore::OutboundInfo *outbound = nullptr;
};

void speedKeys(const qcore::OutboundInfo &o, bool upload, std::array<qint64, 7> &keys)
{
    // Each speed fills two slots: its tier, then the negated speed so that faster sorts first. The
    // primary direction takes slots 1 and 2, the other takes 3 and 4, slot 5 marks an invalid
    // delay and slot 6 holds a valid delay.
    const auto pair = [](qint64 speed, bool cached, qint64 *out) {
        out[0] = tierOf(speed, cached);
        out[1] = speed > 0 ? -speed : 0;
    };
    pair(upload ? o.uploadspeed() : o.downloadspeed(), upload ? o.uploadspeedcached() : o.downloadspeedcached(),
         &keys[1]);
    pair(upload ? o.downloadspeed() : o.uploadspeed(), upload ? o.downloadspeedcached() : o.uploadspeedcached(),
         &keys[3]);
    const bool valid = isValidDelay(o.urltestdelay());
    keys[5] = valid ? 0 : 1;
    keys[6] = valid ? o.urltestdelay() : 0;
}

SortEntry entryOf(qcore::OutboundInfo *o, ProxiesSort sort)
{
    SortEntry e;
    e.outbound = o;
    e.keys[0] = o->isgroup() ? 0 : 1;
    switch (sort) {
    case ProxiesSort::unsorted:
        break;
    case ProxiesSort::name:
        e.name = o->tag();
        break;
    case ProxiesSort::delay:
        // A sort delay of zero ranks after every nonzero one; nonzero delays then ascend.
        e.keys[1] = o->sortdelay() == 0 ? 1 : 0;
        e.keys[2] = o->sortdelay();
        break;
    case ProxiesSort::usage:
        // ~sum orders descending without the overflow of -sum; the sum wraps as 64-bit counters do.
        e.keys[1] = ~qint64(quint64(o->upload()) + quint64(o->download()));
        break;
    case ProxiesSort::upload:
    case ProxiesSort::download:
        speedKeys(*o, sort == ProxiesSort::upload, e.keys);
        break;
    }
    return e;
}

} // namespace

int sortOutbounds(qcore::OutboundGroup &group, ProxiesSort sort, const std::optional<KeptSelection> &kept)
{
    auto *items = group.mutable_items();
    const auto begin = items->pointer_begin();
    const auto end = items->pointer_end();
    // The unsorted order skips the reordering but still places the kept selection.
    if (sort != ProxiesSort::unsorted) {
        std::vector<SortEntry> entries;
        entries.reserve(size_t(items->size()));
        for (auto it = begin; it != end; ++it)
            entries.push_back(entryOf(*it, sort));
        const bool byName = sort == ProxiesSort::name;
        std::stable_sort(entries.begin(), entries.end(), [byName](const SortEntry &a, const SortEntry &b) {
            if (a.keys != b.keys)
                return a.keys < b.keys;
            // Names are compared only when all keys tie, so even in name order groups still lead.
            return byName && compareUtf16Order(a.name, b.name) < 0;
        });
        // The same pointers in the new order: the messages themselves do not move.
        for (size_t i = 0; i < entries.size(); ++i)
            *(begin + qsizetype(i)) = entries[i].outbound;
    }
    return placeKept(group, kept);
}

int placeKept(qcore::OutboundGroup &group, const std::optional<KeptSelection> &kept)
{
    // Returns -1 when there is nothing to keep, when the group now selects another tag, when the
    // tag is absent, or when it is already in place. Otherwise it returns the index the item came
    // from.
    if (!kept || group.selected() != kept->tag.toStdString())
        return -1;
    auto *items = group.mutable_items();
    const auto begin = items->pointer_begin();
    const auto end = items->pointer_end();
    const std::string tag = kept->tag.toStdString();
    const auto found = std::find_if(begin, end, [&](const qcore::OutboundInfo *o) { return o->tag() == tag; });
    if (found == end)
        return -1;
    const auto from = int(found - begin);
    // The index is clamped into range; for example, 9 in a five-item group becomes 4.
    const auto to = int(std::clamp<qsizetype>(kept->index, 0, items->size() - 1));
    if (from == to)
        return -1;
    moveOutbound(group, from, to);
    return from;
}

void moveOutbound(qcore::OutboundGroup &group, int from, int to)
{
    const auto begin = group.mutable_items()->pointer_begin();
    // Example with [a,b,c,d]: moving from 1 to 3 gives [a,c,d,b], and moving from 3 to 1 gives
    // [a,d,b,c].
    if (from < to)
        std::rotate(begin + from, begin + from + 1, begin + to + 1);
    else if (from > to)
        std::rotate(begin + to, begin + from, begin + from + 1);
}

} // namespace wendrake

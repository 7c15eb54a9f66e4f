#pragma once

#include "features/proxy/model/proxies_sort.h"
#include "quorvelcore/proto/qcore.pb.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

namespace wendrake {

class ProviderContainer;

// The row the user last selected, kept at its index while the core reports it selected.
struct KeptSelection {
    int index = 0;
    QString tag;
    bool operator==(const KeptSelection &) const = default;
};

// By measured speed (fresh before cached before none, faster first), the direction named first
// deciding, then by valid delay ascending. Negative: a first.
int compareBySpeeds(const qcore::OutboundInfo &a, const qcore::OutboundInfo &b, bool upload);

// The tags of at most `limit` outbounds with a usable delay, fastest first (stable among equals).
QStringList fastestProxies(const std::vector<const qcore::OutboundInfo *> &outbounds, int limit);

// The byte size of one speed test: "upload-test-size" MiB, held to 1..50.
qint64 uploadTestBytes(ProviderContainer &container);
qint64 uploadTestBytesFor(int megabytes);

// Strings in the order of their UTF-16 code units, from their UTF-8 bytes.
int compareUtf16Order(std::string_view a, std::string_view b);

// Orders the group's outbounds in place (stable); groups first unless unsorted; then puts the
// kept selection back at its index while the group's selection is that tag. Answers the place the
// kept selection was taken from, -1 when it did not move.
int sortOutbounds(qcore::OutboundGroup &group, ProxiesSort sort, const std::optional<KeptSelection> &kept);
// The kept selection's step alone, on a sorted group; the same answer.
int placeKept(qcore::OutboundGroup &group, const std::optional<KeptSelection> &kept);
// Moves one outbound from `from` to `to`, the others keeping their order.
void moveOutbound(qcore::OutboundGroup &group, int from, int to);

} // namespace wendrake

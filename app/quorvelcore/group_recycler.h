#pragma once

#include "quorvelcore/proto/qcore.pb.h"

#include <memory>
#include <mutex>
#include <vector>

namespace wendrake {

// Keeps the last groups' outbounds and texts, emptied, for the next groups the core sends to be
// read into. A subscription of tens of thousands of outbounds arrives whole about once a second;
// allocating every message anew and freeing the old ones a moment later floods the allocator's
// free lists, and whichever thread touches them next (the drawing, on the event loop) pays for
// sorting them out.
class GroupRecycler {
public:
    static GroupRecycler &instance();

    // An empty group; its repeated parts are a recycled group's, when one is kept.
    std::unique_ptr<qcore::OutboundGroup> take();
    // Empties the group and keeps it, unless enough are kept (then it is freed here).
    void give(std::unique_ptr<qcore::OutboundGroup> group);
    // The group, moved into one that goes back here when its last holder lets go.
    static std::shared_ptr<qcore::OutboundGroup> share(qcore::OutboundGroup &&group);
    // A list to decode the core's groups into, holding a recycled group for the first.
    static std::shared_ptr<qcore::OutboundGroupList> listForDecode();

    size_t kept() const;

private:
    // The group the page shows, the one being sorted and the one being read need no more.
    static constexpr size_t kKept = 2;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<qcore::OutboundGroup>> m_kept;
};

// A list of groups too big to free on the event loop (from 1,000 outbounds in all): emptying tens
// of thousands of messages takes longer than a frame.
bool bigToFree(const qcore::OutboundGroupList &list);

} // namespace wendrake

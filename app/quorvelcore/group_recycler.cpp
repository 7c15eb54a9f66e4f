#include "quorvelcore/group_recycler.h"

namespace wendrake {

namespace {

// Like Clear(), but the outbounds stay allocated as cleared elements the next read reuses, their
// texts keep their buffers, and each keeps its (emptied) address record, which Clear() would free.
void emptyKeepingParts(qcore::OutboundGroup &group)
{
    auto *items = group.mutable_items();
    std::vector<qcore::OutboundInfo *> outbounds(size_t(items->size()), nullptr);
    items->ExtractSubrange(0, items->size(), outbounds.data());
    // No present outbounds are left for it to clear.
    group.Clear();
    for (auto *o : outbounds) {
        qcore::IpInfo *ip = o->has_ipinfo() ? o->release_ipinfo() : nullptr;
        o->Clear();
        if (ip) {
            ip->Clear();
            o->set_allocated_ipinfo(ip);
        }
        items->AddCleared(o);
    }
}

} // namespace

GroupRecycler &GroupRecycler::instance()
{
    // Never destroyed: groups may come back from pool threads while the program ends.
    static auto *recycler = new GroupRecycler;
    return *recycler;
}

std::unique_ptr<qcore::OutboundGroup> GroupRecycler::take()
{
    {
        const std::lock_guard<std::mutex> held(m_mutex);
        if (!m_kept.empty()) {
            auto group = std::move(m_kept.back());
            m_kept.pop_back();
            return group;
        }
    }
    return std::make_unique<qcore::OutboundGroup>();
}

void GroupRecycler::give(std::unique_ptr<qcore::OutboundGroup> group)
{
    if (!group)
        return;
    emptyKeepingParts(*group);
    const std::lock_guard<std::mutex> held(m_mutex);
    if (m_kept.size() < kKept)
        m_kept.push_back(std::move(group));
    else
        group.reset();
}

std::shared_ptr<qcore::OutboundGroup> GroupRecycler::share(qcore::OutboundGroup &&group)
{
    // Moving leaves the given one empty: its parts (the recycled ones it was read into) come along.
    return std::shared_ptr<qcore::OutboundGroup>(
        new qcore::OutboundGroup(std::move(group)),
        [](qcore::OutboundGroup *given) { instance().give(std::unique_ptr<qcore::OutboundGroup>(given)); });
}

std::shared_ptr<qcore::OutboundGroupList> GroupRecycler::listForDecode()
{
    auto list = std::make_shared<qcore::OutboundGroupList>();
    // Parsing reuses the cleared element (clearing the list touches only its present ones).
    list->mutable_items()->AddCleared(instance().take().release());
    return list;
}

size_t GroupRecycler::kept() const
{
    const std::lock_guard<std::mutex> held(m_mutex);
    return m_kept.size();
}

bool bigToFree(const qcore::OutboundGroupList &list)
{
    int outbounds = 0;
    for (const auto &group : list.items())
        outbounds += group.items_size();
    return outbounds >= 1000;
}

} // namespace wendrake

#pragma once

#include "quorvelcore/proto/qcore.pb.h"

#include <string>
#include <vector>

namespace wendrake::test {

// The tags of a group's rows in their order.
inline std::vector<std::string> tagsOf(const qcore::OutboundGroup &g)
{
    std::vector<std::string> out;
    for (const auto &o : g.items())
        out.push_back(o.tag());
    return out;
}

} // namespace wendrake::test

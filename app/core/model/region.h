#pragma once

#include "core/model/enum_traits.h"

#include <QString>

namespace wendrake {

class Translations;

// The user's region; stored and sent by its name.
enum class Region { ir, cn, ru, af, id, tr, br, other };

template <> struct EnumTraits<Region> {
    static constexpr std::string_view typeName = "Region";
    static constexpr std::array<std::string_view, 8> names{"ir", "cn", "ru", "af", "id", "tr", "br", "other"};
};

// "Iran (ir)", ..., "Other".
QString present(Region region, const Translations &t);
// The label without its trailing parenthesised code: "Iran".
QString presentName(Region region, const Translations &t);

} // namespace wendrake

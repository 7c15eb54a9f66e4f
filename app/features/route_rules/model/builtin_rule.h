#pragma once

#include "core/model/enum_traits.h"
#include "core/model/region.h"
#include "quorvelcore/proto/config.pb.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace wendrake {

class Translations;

// The four rules every rule list holds. They are recognised by name alone and always carry the
// content built here, whatever a stored or imported copy held.
enum class BuiltinRule { bypassLan, systemDirect, blockAds, bypassRegion };

template <> struct EnumTraits<BuiltinRule> {
    static constexpr std::string_view typeName = "BuiltinRule";
    static constexpr std::array<std::string_view, 4> names{"bypassLan", "systemDirect", "blockAds", "bypassRegion"};
};

namespace builtin_rule {

// The built-in rule a rule stands for: the one whose key is its name, else systemDirect for
// the former name "builtin:appleDirect", else none. Letter case counts.
std::optional<BuiltinRule> of(const config::Rule &rule);
// "builtin:" followed by the identifier.
QString key(BuiltinRule value);
// Whether a freshly created copy is in force.
bool enabledByDefault(BuiltinRule value);
// A new rule with the built-in content: name = key, outbound and match values; order and
// enabled flag are left to the list. "{region}" in the region rule sets stays as it is: the
// core fills it in from the region it is sent with.
config::Rule rule(BuiltinRule value);
// "Bypass LAN", "Microsoft services", "Ads and malware", "Sites in <region name>".
QString present(BuiltinRule value, const Translations &t, Region region);

// The rule-set addresses and domain suffixes behind the content (build settings).
QString geoRuleSetsBase();
QString geositeRuleSetsBase();
QStringList systemDirectDomainSuffixes();

} // namespace builtin_rule

} // namespace wendrake

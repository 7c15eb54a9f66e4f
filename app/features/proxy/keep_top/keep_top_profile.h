#pragma once

#include "features/profile/model/profile_entity.h"
#include "quorvelcore/proto/qcore.pb.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace wendrake {

// The keep-top values of a profile in force, with their defaults.
namespace KeepTopProfile {
QStringList keepTopPinned(const ProfileEntity &profile);
QStringList keepTags(const ProfileEntity &profile);
// The subscription header "keep-top" when above 0 or exactly -1.
std::optional<int> keepTopHeader(const ProfileEntity &profile);
// The user's choice, else the header, else 5.
int keepTop(const ProfileEntity &profile);
bool keepsTop(const ProfileEntity &profile);
bool offersKeepTop(const ProfileEntity &profile, int count);
} // namespace KeepTopProfile

// The two capital letters of the first flag (two adjacent regional indicators) in a tag.
std::optional<QString> countryOf(const QString &tag);
// The flag of a two-letter upper-case code.
QString flagOf(const QString &code);
// The outbound's two-letter country from its address facts, else from the flag in its tag.
std::optional<QString> regionOf(const qcore::OutboundInfo &outbound);

// (failing, answering) among the group's plain outbounds.
std::pair<int, int> testedCounts(const std::vector<const qcore::OutboundInfo *> &outbounds);
// Resting outbounds outside the regions that are faster than the best awake one.
int fasterOutsideRegions(const std::vector<const qcore::OutboundInfo *> &outbounds, const QStringList &regions);

} // namespace wendrake

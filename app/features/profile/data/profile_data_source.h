#pragma once

#include "core/db/db.h"
#include "features/profile/data/profile_stream.h"
#include "features/profile/model/profiles_sort.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace wendrake {

using ProfileListStream = ProfileStream<std::vector<ProfileEntry>>;
using ActiveProfileStream = ProfileStream<std::optional<ProfileEntry>>;
using ProfileCountStream = ProfileStream<int>;

// The stored profiles. Writes are transactions; database errors reach the caller.
class ProfileDataSource {
public:
    virtual ~ProfileDataSource() = default;

    // Active first, then pinned, then usable (traffic left and not expired), then the sort key.
    virtual std::unique_ptr<ProfileListStream> watchAll(ProfilesSort sort, SortMode mode) = 0;
    // The active row or none; equal values are not emitted twice.
    virtual std::unique_ptr<ActiveProfileStream> watchActiveProfile() = 0;
    // Equal values are not emitted twice.
    virtual std::unique_ptr<ProfileCountStream> watchProfilesCount() = 0;

    virtual QCoro::Task<DbResult<std::optional<ProfileEntry>>> getById(QString id) = 0;
    virtual QCoro::Task<DbResult<std::optional<ProfileEntry>>> getByName(QString name) = 0;
    virtual QCoro::Task<DbResult<std::optional<ProfileEntry>>> getByUrl(QString url) = 0;

    // Stores a new row, as the only active one when it is active, under a free name.
    virtual QCoro::Task<DbResult<void>> insert(ProfileEntriesCompanion row) = 0;
    // Writes the present columns; a row that is gone is skipped.
    virtual QCoro::Task<DbResult<void>> edit(QString id, ProfileEntriesCompanion row) = 0;
    // Deletes the row; when it was the active one, another becomes active.
    virtual QCoro::Task<DbResult<void>> deleteById(QString id, bool wasActive) = 0;
};

} // namespace wendrake

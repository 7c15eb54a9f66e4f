#pragma once

#include "core/logger/logger.h"
#include "features/profile/data/profile_data_source.h"

#include <QPointer>

#include <chrono>
#include <functional>

namespace wendrake {

class ProfileDao final : public ProfileDataSource {
    WENDRAKE_INFRA_LOGGER(ProfileDao)
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // `clock` gives the "now" that watchAll fixes when a stream starts.
    explicit ProfileDao(Db &db, Clock clock = {});

    std::unique_ptr<ProfileListStream> watchAll(ProfilesSort sort, SortMode mode) override;
    std::unique_ptr<ActiveProfileStream> watchActiveProfile() override;
    std::unique_ptr<ProfileCountStream> watchProfilesCount() override;

    QCoro::Task<DbResult<std::optional<ProfileEntry>>> getById(QString id) override;
    QCoro::Task<DbResult<std::optional<ProfileEntry>>> getByName(QString name) override;
    // The row whose URL contains `url` (ASCII letters in any case); an exact match wins, then the
    // shortest URL. The URL is a bound value and its % and _ are plain characters.
    QCoro::Task<DbResult<std::optional<ProfileEntry>>> getByUrl(QString url) override;

    QCoro::Task<DbResult<void>> insert(ProfileEntriesCompanion row) override;
    QCoro::Task<DbResult<void>> edit(QString id, ProfileEntriesCompanion row) override;
    QCoro::Task<DbResult<void>> deleteById(QString id, bool wasActive) override;

    // The pattern of a LIKE ... ESCAPE '\' that matches `text` anywhere.
    static QString containsPattern(const QString &text);

private:
    QCoro::Task<DbResult<std::optional<ProfileEntry>>> selectOne(QString tail, SqlParams params);

    QPointer<Db> m_db;
    Clock m_clock;
};

} // namespace wendrake

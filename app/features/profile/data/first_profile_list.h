#pragma once

#include "features/profile/data/profile_repository.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

namespace wendrake {

// Wakes the first-value wait of a profile list stream.
class FirstProfileList : public QObject {
    Q_OBJECT
public:
    std::optional<ProfileResult<ProfileList>> value;
    void set(ProfileResult<ProfileList> v);
signals:
    void arrived();
};

// The first list a stream of the store gives; an error or the stream's end is a failure.
QCoro::Task<ProfileResult<ProfileList>> firstProfileList(Stream<ProfileResult<ProfileList>> stream);

} // namespace wendrake

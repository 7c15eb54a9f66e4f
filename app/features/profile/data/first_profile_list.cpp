/*
 * Waits for the first list a profile stream gives. A shared holder keeps only the first result,
 * whether it is a value, an error or the stream's end, and wakes the waiting coroutine.
 */
#include "features/profile/data/first_profile_list.h"

#include <QCoro/QCoroSignal>

namespace wendrake {

void FirstProfileList::set(ProfileResult<ProfileList> v)
{
    // Anything after the first result is dropped.
    if (value)
        return;
    value = std::move(v);
    emit arrived();
}

QCoro::Task<ProfileResult<ProfileList>> firstProfileList(Stream<ProfileResult<ProfileList>> stream)
{
    auto first = std::make_shared<FirstProfileList>();
    StreamSink<ProfileResult<ProfileList>> sink;
    sink.onValue = [first](ProfileResult<ProfileList> v) { first->set(std::move(v)); };
    sink.onError = [first](const Error &e) { first->set(std::unexpected(ProfileFailure::unexpected(e))); };
    sink.onDone = [first] { first->set(std::unexpected(ProfileFailure::unexpected(Error("the profile list ended")))); };
    // The subscription lives in the coroutine frame, so the stream stays listened to until the
    // first result is taken.
    StreamSubscription subscription = stream.listen(std::move(sink));
    // A stream that delivered during listen has already set the value, and waiting then would miss
    // a signal that was already emitted.
    if (!first->value)
        co_await qCoro(first.get(), &FirstProfileList::arrived);
    co_return std::move(*first->value);
}

} // namespace wendrake

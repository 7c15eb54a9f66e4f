#pragma once

#include "core/utils/stream.h"
#include "quorvelcore/grpc_call.h"

#include <functional>
#include <memory>

namespace wendrake {

// A server stream as a Stream: the call is opened when the stream is listened
// to and cancelled on the wire when the listener leaves. A failed call is one
// error (a GrpcError), then the end.
template <typename Item>
Stream<Item> cancelOnUnsubscribe(std::function<ResponseStream<Item>(StreamHandlers<Item>)> open)
{
    return Stream<Item>([open](StreamSink<Item> sink) -> StreamSubscription {
        auto call = std::make_shared<ResponseStream<Item>>();
        auto live = std::make_shared<bool>(true);
        StreamHandlers<Item> handlers;
        handlers.onItem = [live, onValue = sink.onValue](Item item) {
            if (*live && onValue)
                onValue(std::move(item));
        };
        handlers.onDone = [live, onError = sink.onError, onDone = sink.onDone](const grpc::Status &status) {
            if (!*live)
                return;
            if (!status.ok() && onError)
                onError(Error(GrpcError(status)));
            if (*live && onDone) {
                *live = false;
                onDone();
            }
            *live = false;
        };
        *call = open(std::move(handlers));
        return StreamSubscription([call, live] {
            *live = false;
            call->cancel();
        });
    });
}

} // namespace wendrake

#pragma once

#include "channel/MethodChannel.h"
#include "support/TestSupport.h"

#include <optional>

// The outcome of one method call: its result, or the platform error it failed with.
struct ChannelOutcome {
    std::optional<QCborValue> result;
    std::optional<PlatformException> error;
};

// Makes one call and waits for its end on the event loop.
inline ChannelOutcome callChannel(MethodChannel& channel, const QString& method,
                                  const QCborValue& arguments = {}) {
    ChannelOutcome outcome;
    try {
        outcome.result = awaitTask(channel.invokeMethod(method, arguments));
    } catch (const PlatformException& error) {
        outcome.error = error;
    }
    return outcome;
}

#pragma once

#include "channel/MethodChannel.h"
#include "core/Container.h"

// The host program's method channel (window, interfaces, disk, media probe). Start-up overrides it
// with the channel the host installed; the host owns it, so the container never deletes it.
inline const Provider<MethodChannel> runnerChannelProvider =
    requiredProvider<MethodChannel>("runnerChannelProvider");

inline Container::Override runnerChannelOverride(MethodChannel& channel) {
    return Container::overrideWith(runnerChannelProvider,
                                   std::shared_ptr<MethodChannel>(&channel, [](auto*) {}));
}

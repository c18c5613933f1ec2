#pragma once

#include "channel/MethodChannel.h"
#include "host/RunnerChannel.h"

#include <QWindow>

// The host program's real method channel (disk free space, media probe on its own decoders), for
// tests of what the application asks of it.
struct HostRunner {
    MethodChannel channel{QStringLiteral("runner")};
    QWindow window;
    RunnerChannel runner{channel, window};
};

#pragma once

#include "core/Container.h"
#include "net/server/ServerNotifier.h"
#include "wiring/ServerWiring.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <utility>

extern const Provider<ServerWiring> serverWiringProvider;
// The server of this installation: the route groups of the subsystems that answer on it, created once
// for the notifier's life (the container outlives the notifier), and mDNS following its start and stop.
extern const Provider<ServerNotifier> serverProvider;

// The server's restart as the screens ask for it: the name and port it runs with, or nothing when a
// server was still running. Throws when it does not start.
QCoro::Task<std::optional<std::pair<QString, int>>> restartServerForScreens(Container& in, QString alias,
                                                                            int port);

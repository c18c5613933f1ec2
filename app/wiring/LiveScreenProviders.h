#pragma once

#include "core/Container.h"
#include "ui/live/LiveServices.h"
#include "ui/live/LocalLiveModel.h"
#include "ui/live/RemoteLiveModel.h"

// The live screens' view models over the running program's session engine, records and network.
extern const Provider<LiveServices> liveServicesProvider;
extern const Provider<RemoteLiveModel> remoteLiveModelProvider;
extern const Provider<LocalLiveModel> localLiveModelProvider;

// Hands the live screens' view models to QML, before the root view loads.
void registerLiveViewModels(Container& container);

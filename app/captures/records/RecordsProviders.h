#pragma once

#include "captures/records/RecordsNotifier.h"
#include "core/Container.h"
#include "core/PersistenceService.h"

// The records store in the container. Reading recordsProvider the first time builds the store on the
// persistence service's folders and starts its start-up in the background; the application core may
// override it with a store whose start-up waits for the first frame.
inline const Provider<RecordsNotifier> recordsProvider{
    "recordsProvider", [](Container& container) {
        const PersistenceService& persistence = container.read(persistenceProvider);
        return std::make_shared<RecordsNotifier>(persistence.recordsDirectory(),
                                                 persistence.captureTempDirectory());
    }};

// False until the records store's start-up has published the reconciled records.
inline const Provider<RecordsInitializedNotifier> recordsInitializedProvider{
    "recordsInitializedProvider",
    [](Container& container) { return container.read(recordsProvider).initializedNotifier(); }};

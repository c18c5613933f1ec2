#pragma once

#include "core/Container.h"
#include "ui/records/RecordDialogs.h"
#include "ui/records/RecordServices.h"
#include "ui/records/RecordsTabModel.h"

class QQmlEngine;

// The Records tab's view models over the running program's records store, transfers and desktop.
extern const Provider<RecordDialogs> recordDialogsProvider;
extern const Provider<RecordServices> recordServicesProvider;
extern const Provider<RecordsTabModel> recordsTabModelProvider;

// Hands the Records tab's view models to QML and the thumbnails to the engine, before the root view
// loads; the tab's selection mode hides the shell's action button.
void registerRecordsViewModels(Container& container, QQmlEngine& engine);

#pragma once

#include "artifacts/RecordEnums.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// What a job of one side tells about its artifact, for the transfer traces: each may be unknown.
struct TransferJobFacts {
    std::optional<QString> device;        // the peer's alias
    std::optional<QString> mediaFileName; // the record media name the job writes
    std::optional<RecordKind> kind;
    std::optional<qint64> fileBytes; // the media's size in bytes
};

#pragma once

#include "core/log/TraceFields.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// What the lines of one preview remember: the freeze and packet-loss counts last reported, and
// whether the preview is live (statistics lines are written only then).
struct PreviewLogState {
    qint64 freezes = 0;
    qint64 lost = 0;
    bool live = false;
};

// The network-log line of a preview trace's event, or nothing; updates the state.
std::optional<QString> formatPreviewLogLine(PreviewLogState& state, const QString& event,
                                            const TraceFields& fields);

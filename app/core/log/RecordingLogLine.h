#pragma once

#include "core/log/TraceFields.h"

#include <QString>
#include <optional>

// The network-log line of a recording trace's event ("started", "completed", "failed"), or nothing.
std::optional<QString> formatRecordingLogLine(const QString& event, const TraceFields& fields);

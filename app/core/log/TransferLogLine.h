#pragma once

#include "core/log/Stopwatch.h"
#include "core/log/TraceFields.h"

#include <QString>
#include <optional>

// What the lines of one artifact's transfer in one direction remember between events, also across
// retries: whether its content started, which lines were written and the last outcome reported.
struct TransferLogState {
    bool contentStarted = false;
    bool startLogged = false; // the "Sending"/"Receiving" line of the current attempt was written
    bool queuedLogged = false;
    std::optional<QString> lastTerminal; // the last terminal event reported
    Stopwatch stopwatch;
    QString device = QStringLiteral("remote device");
    QString label = QStringLiteral("File");
    std::optional<double> fileBytes;
};

// The network-log line of a transfer trace's event, or nothing; updates the state.
std::optional<QString> formatTransferLogLine(TransferLogState& state, const QString& event,
                                             const TraceFields& fields);

#pragma once

#include "core/Container.h"
#include "core/Notifier.h"
#include "core/log/LogEntry.h"
#include "core/log/PreviewTrace.h"
#include "core/log/TransferLogLine.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

// The network log that the user reads: the last 300 lines about discovery, pairing, preview,
// recording and transfers, oldest first. Never stored; every line is also logged on "Network".
class NetworkLogNotifier : public Notifier<QList<LogEntry>> {
    Q_OBJECT
public:
    static constexpr qsizetype maxEntries = 300;

    using Notifier<QList<LogEntry>>::Notifier;

    // Logs the line at INFO on "Network" and, unless disposed, appends it (dropping the oldest
    // line beyond 300) as a new list; control characters in it are escaped in both.
    void addLog(const QString& text);
    // Publishes an empty list.
    void clearLog();
    // After this, lines are still logged on the console but no longer change the list, and the
    // transfers' line states are forgotten.
    void dispose();
    bool disposed() const { return disposed_; }

    // A trace whose events write their lines into this log: "Recording" and "Transfer" traces have
    // their readable lines, any other category none. A transfer trace continues the line state of
    // its session, artifact and direction, so that a retry reads as part of the same transfer.
    std::shared_ptr<ProfileTrace> createTrace(const QString& category, const TraceFields& baseFields);
    // A preview trace, already "starting"; role is "capture", "controller" or "local".
    std::shared_ptr<PreviewTrace> createPreviewTrace(const QString& session, const QString& role,
                                                     const std::optional<QString>& device);

    // How many transfers' line states are kept at most; beyond it the oldest is dropped.
    static constexpr qsizetype maxTransferStates = 300;
    qsizetype transferStateCount() const { return transferStates_.size(); }
    bool hasTransferState(const QString& key) const { return transferStates_.contains(key); }

private:
    std::shared_ptr<TransferLogState> transferState(const TraceFields& baseFields);

    bool disposed_ = false;
    // By session + ":" + artifact + ":" + direction; the keys in the order they were first seen.
    QHash<QString, std::shared_ptr<TransferLogState>> transferStates_;
    QStringList transferOrder_;
};

inline const Provider<NetworkLogNotifier> networkLogProvider{
    "networkLogProvider", [](Container&) { return std::make_shared<NetworkLogNotifier>(); }};

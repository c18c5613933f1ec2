#pragma once

#include "core/Container.h"
#include "core/Notifier.h"
#include "core/log/LogEntry.h"

#include <QList>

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
    // After this, lines are still logged on the console but no longer change the list.
    void dispose();
    bool disposed() const { return disposed_; }

private:
    bool disposed_ = false;
};

inline const Provider<NetworkLogNotifier> networkLogProvider{
    "networkLogProvider", [](Container&) { return std::make_shared<NetworkLogNotifier>(); }};

#include "core/log/NetworkLogNotifier.h"

#include "core/Loggers.h"

void NetworkLogNotifier::addLog(const QString& text) {
    qCInfo(logNetwork).noquote() << text;
    if (disposed_)
        return;
    const QList<LogEntry>& current = state();
    QList<LogEntry> next = current.size() >= maxEntries ? current.sliced(current.size() - (maxEntries - 1))
                                                        : QList<LogEntry>(current);
    next.append(LogEntry{QDateTime::currentDateTime(), text});
    setState(std::move(next));
}

void NetworkLogNotifier::clearLog() {
    setState({});
}

void NetworkLogNotifier::dispose() {
    disposed_ = true;
}

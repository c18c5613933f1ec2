#include "core/log/NetworkLogNotifier.h"

#include "core/ControlCharacters.h"
#include "core/Loggers.h"

void NetworkLogNotifier::addLog(const QString& text) {
    // Lines carry peers' names; the screen shows each entry as one line, whatever a name holds.
    const QString line = escapeControlCharacters(text);
    qCInfo(logNetwork).noquote() << line;
    if (disposed_)
        return;
    const QList<LogEntry>& current = state();
    QList<LogEntry> next = current.size() >= maxEntries ? current.sliced(current.size() - (maxEntries - 1))
                                                        : QList<LogEntry>(current);
    next.append(LogEntry{QDateTime::currentDateTime(), line});
    setState(std::move(next));
}

void NetworkLogNotifier::clearLog() {
    setState({});
}

void NetworkLogNotifier::dispose() {
    disposed_ = true;
}

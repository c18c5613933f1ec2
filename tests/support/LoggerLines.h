/*
 * Swaps in a Qt message handler for the lifetime of an object and puts the previous one back at
 * the end. Until then no message reaches the previous handler, whether it matches or not.
 */
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// Collects the messages of one named logger (of one type, when given) while it lives. One at a time.
class LoggerLines {
public:
    explicit LoggerLines(const char* logger, std::optional<QtMsgType> type = std::nullopt) {
        // Set before the handler is installed, so that no message meets the filter or lines of an
        // earlier collector.
        state() = State{logger, type, {}};
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                // A Qt message handler is a plain function pointer and the lambda can capture
                // nothing, so filter and lines live in static state.
                const State& wanted = state();
                if (context.category == wanted.logger && (!wanted.type || *wanted.type == type))
                    state().lines.append(text);
            });
    }
    ~LoggerLines() { qInstallMessageHandler(previous_); }
    LoggerLines(const LoggerLines&) = delete;
    LoggerLines& operator=(const LoggerLines&) = delete;

    // Refers to the shared state: the next collector empties it, so copy lines that must outlast
    // this one.
    const QStringList& lines() const { return state().lines; }

private:
    struct State {
        QByteArray logger;
        std::optional<QtMsgType> type;
        QStringList lines;
    };
    static State& state() {
        static State current;
        return current;
    }

    QtMessageHandler previous_;
};

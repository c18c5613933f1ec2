/*
 * Replaces the Qt message handler for the life of an object and keeps the messages of one logging
 * category. A handler is a plain function and cannot capture the object, so the lines live in
 * static state behind a mutex, and only one object may be alive at a time.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <mutex>

// Collects "<level> <message>" of every record of one logger while it lives, level being INFO or
// WARNING (other levels are kept under their number).
class CapturedLog {
public:
    explicit CapturedLog(const char* logger) {
        std::lock_guard lock(mutex());
        // Clears the lines of an earlier object before the handler goes in. The logger name is
        // kept as a pointer and has to outlive this object.
        state() = {logger, {}};
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                std::lock_guard lock(mutex());
                // Messages of other categories are dropped, not passed on to the previous handler.
                if (qstrcmp(context.category, state().logger) != 0)
                    return;
                const QString level = type == QtInfoMsg      ? QStringLiteral("INFO")
                                      : type == QtWarningMsg ? QStringLiteral("WARNING")
                                                             : QString::number(type);
                state().lines.append(level + u' ' + text);
            });
    }
    ~CapturedLog() { qInstallMessageHandler(previous_); }

    QStringList lines() const {
        std::lock_guard lock(mutex());
        return state().lines;
    }

private:
    struct State {
        const char* logger = nullptr;
        QStringList lines;
    };
    static State& state() {
        static State captured;
        return captured;
    }
    static std::mutex& mutex() {
        static std::mutex lock;
        return lock;
    }

    QtMessageHandler previous_;
};

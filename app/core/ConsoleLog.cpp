/*
 * Turns each Qt log record, once install has run, into text with its time, level tag, category and
 * escaped message, and writes it to standard output under one lock. withError leaves its joined
 * text in a thread-local record, which escapedMessage compares with the message being formatted. A
 * joined text therefore has to be logged on the thread that joined it, before that thread calls
 * withError again.
 */
#include "core/ConsoleLog.h"

#include "core/ControlCharacters.h"

#include <QLoggingCategory>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace ConsoleLog {

namespace {

const char* levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return "FINE";
    case QtInfoMsg:
        return "INFO";
    case QtWarningMsg:
        return "WARNING";
    case QtCriticalMsg:
    case QtFatalMsg:
        return "SEVERE";
    }
    return "INFO";
}

std::mutex outputLock;

// The last text joined by withError on this thread and where its error begins. Only that exact
// text keeps its line break: any other line break in a message, for example one inside a peer's
// name, is escaped, so nothing a message carries can start a console line of its own.
struct JoinedError {
    QString text;
    qsizetype errorStart = -1;
};
thread_local JoinedError lastJoinedError;

QString escapedMessage(const QString& message) {
    const JoinedError& joined = lastJoinedError;
    // The whole message must match: a joined text that was quoted, prefixed or extended on its way
    // here gets its line break escaped like any other.
    if (joined.errorStart < 0 || message != joined.text)
        return escapeControlCharacters(message);
    const QStringView text(message);
    // For "ab" joined with "c", errorStart is 3: the first 2 characters and those from 3 on are
    // escaped apart, and the break between them is put back.
    return escapeControlCharacters(text.first(joined.errorStart - 1)) + QLatin1Char('\n') +
           escapeControlCharacters(text.sliced(joined.errorStart));
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const char* logger = context.category ? context.category : "default";
    // Formatted before the lock is taken, so threads wait for each other only while writing.
    const QByteArray line =
        formatRecord(std::chrono::system_clock::now(), type, logger, message).toUtf8() + '\n';
    {
        // Records may come from the capture engine's and the workers' threads.
        std::lock_guard guard(outputLock);
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        // Flushed for each record, so that a fatal one is out before abort, which need not flush
        // stdio buffers.
        std::fflush(stdout);
    }
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

QString levelTag(QtMsgType type) {
    // "[INFO]" gains three spaces in front, while "[WARNING]" already fills the 9 characters.
    return (QLatin1Char('[') + QLatin1String(levelName(type)) + QLatin1Char(']')).rightJustified(9, u' ');
}

QString formatTime(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(when.time_since_epoch());
    const std::time_t seconds = std::time_t(duration_cast<std::chrono::seconds>(sinceEpoch).count());
    const int micros = int(sinceEpoch.count() % 1000000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, micros / 1000);
    QString result = QString::fromLatin1(text);
    // 120007 microseconds give ".120" and then "007"; 120000 give ".120" alone.
    if (micros % 1000 != 0)
        result += QStringLiteral("%1").arg(micros % 1000, 3, 10, QLatin1Char('0'));
    return result;
}

QString formatRecord(std::chrono::system_clock::time_point when, QtMsgType type, const char* logger,
                     const QString& message) {
    return formatTime(when) + QLatin1Char(' ') + levelTag(type) + QStringLiteral(" [") +
           QString::fromUtf8(logger) + QStringLiteral("] ") + escapedMessage(message);
}

void install(bool verbose) {
    qInstallMessageHandler(handleMessage);
    // Later rules win, so verbose output still leaves out Qt's own debug records. Neither rule set
    // touches info, warnings or errors.
    QLoggingCategory::setFilterRules(verbose ? QStringLiteral("*.debug=true\nqt.*.debug=false")
                                             : QStringLiteral("*.debug=false"));
}

} // namespace ConsoleLog

QString withError(const QString& message, const QString& error) {
    QString joined = message + QLatin1Char('\n') + error;
    ConsoleLog::lastJoinedError = {joined, message.size() + 1};
    return joined;
}

// The pointer must hold an exception, since rethrowing a null one is undefined.
QString errorText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

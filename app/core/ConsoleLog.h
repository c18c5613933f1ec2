#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <exception>

// The console log: every record of every named logger becomes one line on standard output,
// "<local time> [  LEVEL] [Logger] message". An error and a stack trace, when a record carries
// them, follow on lines of their own (see logFailure).
namespace ConsoleLog {

// Installs the formatter and sets the root level: everything when verbose, else INFO and above.
void install(bool verbose);

// The level tag, "[" + name + "]" padded on the left to 9 characters.
QString levelTag(QtMsgType type);

// Local time as "yyyy-MM-dd HH:mm:ss.mmm", with three more digits when the microseconds are not zero.
QString formatTime(std::chrono::system_clock::time_point when);

// One whole console record, without the trailing newline.
QString formatRecord(std::chrono::system_clock::time_point when, QtMsgType type, const char* logger,
                     const QString& message);

} // namespace ConsoleLog

// Joins a message with the error that caused it, so the console prints the error on a line of its own.
QString withError(const QString& message, const QString& error);

// The text of a caught error, for a log line or a message.
QString errorText(const std::exception_ptr& failure);

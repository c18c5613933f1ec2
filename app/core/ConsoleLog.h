#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <exception>

// The console log: every record of every named logger becomes one line on standard output,
// "<local time> [  LEVEL] [Logger] message". An error, when a record carries one (see withError),
// follows on a line of its own. Control characters inside a message are written as visible escapes
// ("\n", "\x00"), so text from a peer can never forge a line.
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

// Joins a message with the error that caused it, so the console prints the error on a line of its
// own (the one line break of a message that is not escaped).
QString withError(const QString& message, const QString& error);

// The text of a caught error, for a log line or a message.
QString errorText(const std::exception_ptr& failure);

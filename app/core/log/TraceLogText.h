#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// The text helpers of the network-log lines that traces write.
//
// A failure that has no stable error code is reported by its producer with the name of the error's
// kind as the reason, one of these four (LogReason below), which `logReasonText` phrases:
//   "timeout"             any time-out: a PeerRequestError whose isTimeout() holds, a guard timer
//                         that gave up                               -> "connection timed out"
//   "file-system-error"   a file could not be opened, written, moved or removed: a
//                         RecordFileSystemError, a QFile or QSaveFile error -> "could not write file"
//   "socket-error"        a socket of our own failed: a QAbstractSocket error -> "network request failed"
//   "https-client-error"  a peer request failed other than by a time-out: any other
//                         PeerRequestError, a QNetworkReply error     -> "network request failed"
namespace LogReason {
inline const QString timeoutReason = QStringLiteral("timeout");
inline const QString fileSystemErrorReason = QStringLiteral("file-system-error");
inline const QString socketErrorReason = QStringLiteral("socket-error");
inline const QString httpsClientErrorReason = QStringLiteral("https-client-error");
} // namespace LogReason

// The plain-words phrase of a reason; empty for no reason and for the reasons that need no detail
// (the session simply ended); "operation could not be completed" for a reason nobody named here.
QString logReasonText(const std::optional<QString>& reason);

// The value's text with every carriage return and line feed replaced by a blank; none gives "".
QString withoutLineBreaks(const QString& text);

// The value's text on one line and trimmed; none gives "".
QString sanitizeLogValue(const QVariant& value);

// Milliseconds as seconds with one decimal, "2.5 s"; none counts as 0.
QString formatLogDuration(std::optional<double> ms);

// A size in decimal units: "999 B", "1.0 KB", "1.5 MB", "2.00 GB"; none gives "".
QString formatLogSize(std::optional<double> bytes);

// " — " and the non-empty parts joined by ", ", or "" when every part is empty.
QString joinLogDetails(const QStringList& parts);

// A label inside a sentence: a quoted file name stays as it is, "Photo" becomes "photo".
QString lowerLogLabel(const QString& label);

/*
 * Turns raw trace values into the pieces of a log line: reason codes into phrases, sizes and
 * durations into text with units, other values into one trimmed line. Empty text is the common
 * sign for nothing to say: most helpers return it for missing input and joinLogDetails drops it,
 * so a caller can pass its pieces on without checking them. A missing duration is the exception
 * and reads "0.0 s".
 */
#include "core/log/TraceLogText.h"

#include "core/log/TraceFields.h"

#include <QHash>

namespace {

const QHash<QString, QString>& reasonPhrases() {
    // Built once, on the first call, and then shared by reference. A key must be listed once: with
    // a duplicate the later entry would replace the earlier one.
    static const QHash<QString, QString> phrases = [] {
        // Phrases used by several reasons are named here so that their wording stays the same.
        const QString timedOut = QStringLiteral("connection timed out");
        const QString writeFailed = QStringLiteral("could not write file");
        const QString requestFailed = QStringLiteral("network request failed");
        return QHash<QString, QString>{
            {QStringLiteral("session-ended"), QString()},
            {QStringLiteral("session-cleared"), QString()},
            {QStringLiteral("remote-request"), QString()},
            {QStringLiteral("camera-change"), QStringLiteral("switching webcam")},
            {QStringLiteral("track-replaced"), QStringLiteral("restarting video")},
            {QStringLiteral("connection-interrupted"), QStringLiteral("connection lost")},
            {QStringLiteral("encoder-stalled"), QStringLiteral("video stopped arriving")},
            {QStringLiteral("permission-revoked"), QStringLiteral("webcam access denied")},
            {QStringLiteral("view-webcam-not-allowed"), QStringLiteral("webcam access denied")},
            {QStringLiteral("camera-unavailable"), QStringLiteral("webcam unavailable")},
            {QStringLiteral("camera-in-use"), QStringLiteral("webcam is busy")},
            {QStringLiteral("webcam-busy"), QStringLiteral("webcam is busy")},
            {QStringLiteral("negotiation-timeout"), timedOut},
            {QStringLiteral("reconnect-timeout"), timedOut},
            {LogReason::timeoutReason, timedOut},
            {QStringLiteral("unpaired"), QStringLiteral("device unpaired")},
            {QStringLiteral("sleep"), QStringLiteral("device going to sleep")},
            {QStringLiteral("app-termination"), QStringLiteral("application closing")},
            {QStringLiteral("app-disposed"), QStringLiteral("application closing")},
            {QStringLiteral("startup-failed"), QStringLiteral("could not start webcam")},
            {QStringLiteral("preview-codec-unavailable"),
             QStringLiteral("requested preview codec or resolution is unavailable")},
            {QStringLiteral("preview-codec-mismatch"),
             QStringLiteral("devices could not agree on the requested preview codec")},
            {QStringLiteral("encoder-failed"), QStringLiteral("could not record video")},
            {QStringLiteral("finalization-failed"), QStringLiteral("could not finish saving video")},
            {QStringLiteral("recording-too-long"), QStringLiteral("recording duration limit reached")},
            {QStringLiteral("transfer-expired"), QStringLiteral("transfer expired")},
            {QStringLiteral("transfer-canceled-or-expired"), QStringLiteral("transfer canceled or expired")},
            {QStringLiteral("insufficient-storage"), QStringLiteral("not enough storage space")},
            {QStringLiteral("artifact-size-mismatch"), QStringLiteral("file size did not match")},
            {QStringLiteral("artifact-hash-mismatch"), QStringLiteral("file verification failed")},
            {QStringLiteral("invalid-media"), QStringLiteral("invalid media file")},
            {QStringLiteral("artifact-not-found"), QStringLiteral("file no longer available")},
            {QStringLiteral("artifact-not-ready"), QStringLiteral("file not ready")},
            {QStringLiteral("invalid-artifact-manifest"), QStringLiteral("file details did not match")},
            {QStringLiteral("invalid-upload-token"), QStringLiteral("transfer authorization failed")},
            {QStringLiteral("upload-in-progress"), QStringLiteral("another upload is in progress")},
            {QStringLiteral("rate-limited"), QStringLiteral("too many requests")},
            {QStringLiteral("capture-write-failed"), writeFailed},
            {QStringLiteral("write-failed"), writeFailed},
            {LogReason::fileSystemErrorReason, writeFailed},
            {LogReason::httpsClientErrorReason, requestFailed},
            {LogReason::socketErrorReason, requestFailed},
        };
    }();
    return phrases;
}

} // namespace

QString logReasonText(const std::optional<QString>& reason) {
    if (!reason)
        return QString();
    // An empty phrase in the table is still a found entry, so "session-ended" gives "" and not the
    // fallback, which is kept for codes missing from the table.
    return reasonPhrases().value(*reason, QStringLiteral("operation could not be completed"));
}

QString withoutLineBreaks(const QString& text) {
    QString line = text;
    // The two characters are replaced separately, so "a\r\nb" becomes "a", two blanks and "b". The
    // text keeps its length.
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QString sanitizeLogValue(const QVariant& value) {
    const std::optional<QString> text = traceText(value);
    // Trimming comes last, so blanks made from line breaks at either end go too: " a\r\n" gives
    // "a".
    return text ? withoutLineBreaks(*text).trimmed() : QString();
}

QString formatLogDuration(std::optional<double> ms) {
    // The division is done in floating point, which keeps the fraction for rounding: 2540 ms is
    // 2.54 and gives "2.5 s".
    return QString::number(ms.value_or(0) / 1000, 'f', 1) + QStringLiteral(" s");
}

QString formatLogSize(std::optional<double> bytes) {
    if (!bytes)
        return QString();
    const double size = *bytes;
    // The limits are tried from small to large, and each one relies on the earlier returns. A size
    // of 2345678 passes the first two, is below 1000000000, and gives "2.3 MB".
    if (size < 1000)
        return QString::number(size, 'f', 0) + QStringLiteral(" B");
    if (size < 1000000)
        return QString::number(size / 1000, 'f', 1) + QStringLiteral(" KB");
    if (size < 1000000000)
        return QString::number(size / 1000000, 'f', 1) + QStringLiteral(" MB");
    return QString::number(size / 1000000000, 'f', 2) + QStringLiteral(" GB");
}

QString joinLogDetails(const QStringList& parts) {
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            kept.append(part);
    }
    return kept.isEmpty() ? QString() : QStringLiteral(" \u2014 ") + kept.join(QStringLiteral(", "));
}

QString lowerLogLabel(const QString& label) {
    // The opening curly quote marks a label made from a file name, whose case must survive; it is
    // looked for anywhere in the label.
    return label.contains(QChar(0x201C)) ? label : label.toLower();
}

/*
 * Puts one record into words and answers the questions about its state that decide how it is
 * shown. The predicates work from the status together with the media file name, and the title and
 * subtitle are put together from the label and format helpers. Nothing is stored, so a text holds
 * only for the entry, language and time zone it was made with.
 */
#include "ui/records/RecordTexts.h"

#include "captures/records/RecordTransitions.h"
#include "i18n/TextDirection.h"
#include "i18n/Translations.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <cmath>

namespace {

// x with one decimal, halves upward (never the banker's rounding of the number formatter).
QString oneDecimal(double value) {
    // 1.25 gives floor(12.5 + 0.5) = 13 tenths, shown as "1.3". The decimal sign is a point in
    // every language.
    const qint64 tenths = qint64(std::floor(value * 10.0 + 0.5));
    return QString::number(tenths / 10) + u'.' + QString::number(tenths % 10);
}

} // namespace

RecordStatus effectiveRecordStatus(const RecordEntry& record) {
    // A finished record without a file name has nothing to open, so it is treated like one whose
    // file went away.
    if (record.status == RecordStatus::complete && !record.mediaFileName)
        return RecordStatus::missingFile;
    return record.status;
}

bool isTerminalRecord(const RecordEntry& record) {
    return !isOpenRecordStatus(record.status);
}

bool hasCompleteMediaFile(const RecordEntry& record) {
    return record.status == RecordStatus::complete && record.mediaFileName.has_value();
}

bool isRecordInError(const RecordEntry& record) {
    const RecordStatus status = effectiveRecordStatus(record);
    return status == RecordStatus::failed || status == RecordStatus::missingFile;
}

QString recordStatusLabel(RecordStatus status) {
    switch (status) {
    case RecordStatus::requested:
        return text(TextKey::recordStatusRequested);
    case RecordStatus::capturing:
        return text(TextKey::recordStatusCapturing);
    case RecordStatus::recording:
        return text(TextKey::recordStatusRecording);
    case RecordStatus::finalizing:
        return text(TextKey::recordStatusFinalizing);
    case RecordStatus::awaitingTransfer:
        return text(TextKey::recordStatusAwaitingTransfer);
    case RecordStatus::transferring:
        return text(TextKey::recordStatusTransferring);
    case RecordStatus::complete:
        return text(TextKey::recordStatusComplete);
    case RecordStatus::failed:
        return text(TextKey::recordStatusFailed);
    case RecordStatus::missingFile:
        return text(TextKey::recordStatusMissingFile);
    case RecordStatus::canceled:
        return text(TextKey::recordStatusCanceled);
    }
    // Reached only by a value outside the listed ones. Leaving out a default lets compilers with
    // switch warnings point at a status added later.
    return QString();
}

QString recordStatusText(const RecordEntry& record) {
    return recordStatusLabel(record.status);
}

QString recordKindLabel(const RecordEntry& record) {
    return text(record.kind == RecordKind::photo ? TextKey::recordKindPhoto : TextKey::recordKindVideo);
}

QString recordTitle(const RecordEntry& record) {
    if (record.mediaFileName)
        return *record.mediaFileName;
    return recordKindLabel(record) + QStringLiteral(" — ") + recordStatusText(record);
}

QString recordSubtitle(const RecordEntry& record, const std::optional<QString>& groupName,
                       const QString& languageTag) {
    QStringList parts;
    if (groupName)
        parts.append(*groupName);
    // The size needs both numbers; one alone is left out. The isolation keeps width before height
    // inside right-to-left text.
    if (record.width && record.height)
        parts.append(
            leftToRightIsolated(QString::number(*record.width) + u'×' + QString::number(*record.height)));
    if (record.fileSize)
        parts.append(formatFileSize(*record.fileSize));
    // The capture time is preferred, and the request time stands in until it is known, so the
    // subtitle always has a date. Microseconds are cut to milliseconds for Qt.
    const Instant at = record.capturedAt.value_or(record.requestedAt);
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(at.microsecondsSinceEpoch() / 1000, Qt::UTC).toLocalTime();
    const QLocale locale(languageTag);
    parts.append(locale.toString(local.date(), QLocale::ShortFormat) + u' ' +
                 locale.toString(local.time(), QLocale::ShortFormat));
    return parts.join(QStringLiteral(" • "));
}

QString formatFileSize(qint64 bytes) {
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    // The unit is chosen from the bytes before rounding: 1536 bytes give "2 KB", and 1048575 bytes
    // give "1024 KB" rather than "1.0 MB".
    if (bytes < 1'048'576)
        return QString::number(qint64(std::floor(double(bytes) / 1024.0 + 0.5))) + QStringLiteral(" KB");
    if (bytes < 1'073'741'824)
        return oneDecimal(double(bytes) / 1'048'576.0) + QStringLiteral(" MB");
    return oneDecimal(double(bytes) / 1'073'741'824.0) + QStringLiteral(" GB");
}

QString formatClipDuration(qint64 milliseconds) {
    // Parts of a second are dropped: 125000 ms is "2:05", 999 ms is "0:00", and 3725000 ms is
    // "62:05".
    const qint64 seconds = (milliseconds / 1000) % 60;
    return QString::number(milliseconds / 60'000) + u':' +
           QStringLiteral("%1").arg(seconds, 2, 10, QChar(u'0'));
}

QString fileExtensionLabel(const std::optional<QString>& name) {
    if (name) {
        const qsizetype dot = name->lastIndexOf(u'.');
        // The length includes the dot, hence the limits 2 and 5. "clip.jpeg" has length 5 and
        // gives "JPEG"; a name ending in a dot has length 1 and gets the general label.
        const qsizetype length = dot < 0 ? 0 : name->size() - dot;
        if (dot >= 0 && length >= 2 && length <= 5)
            return name->mid(dot + 1).toUpper();
    }
    return text(TextKey::recordsFile);
}

QString shortChipLabel(const QString& label) {
    // 29 characters and three dots make exactly 32, so a shortened label is never longer than one
    // that is kept whole.
    return label.size() > 32 ? label.left(29) + QStringLiteral("...") : label;
}

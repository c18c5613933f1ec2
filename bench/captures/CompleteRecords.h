#pragma once

// Complete records with their media files, written into a records folder before the store opens: what
// the benchmarks fill a store with.
#include "captures/records/RecordEntry.h"
#include "captures/records/RecordNames.h"
#include "captures/records/RecordsFolder.h"

#include <QDir>
#include <QFile>

// Who captured a record: a device's fingerprint and alias, or this computer (no fingerprint).
struct RecordSource {
    std::optional<QString> fingerprint;
    QString alias;
};

inline QString benchRecordId(int n) {
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
}

// Record n, requested n seconds after a fixed time (later numbers come first in the store), complete
// with its media file holding `picture`: the photo itself, or for a video a stand-in file and a
// poster holding the picture.
inline RecordEntry completeRecord(const QString& records, int n, RecordKind kind, const RecordSource& source,
                                  const QByteArray& picture) {
    const Instant capturedAt = Instant::fromMicroseconds(1'704'447'000'000'000 + qint64(n) * 1'000'000);
    const QString id = benchRecordId(n);
    const RecordEntry requested = newRequestedRecord(id, kind, CaptureQuality::high, capturedAt,
                                                     source.fingerprint, source.alias, {});
    const bool video = kind == RecordKind::video;
    const QString media = canonicalMediaName(source.alias, mediaExtensionOf(kind), capturedAt);
    const QByteArray mediaBytes = video ? QByteArray("a video") : picture;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(QDir(records).filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("Cannot write %s", qPrintable(file.fileName()));
    };
    write(media, mediaBytes);
    std::optional<QString> poster;
    if (video) {
        poster = RecordsFolder::posterFileNameFor(id);
        QDir(records).mkpath(QStringLiteral("posters"));
        write(*poster, picture);
    }
    return requested.copyWith(RecordStatus::complete,
                              {.mediaFileName = media,
                               .posterFileName = poster,
                               .fileSize = mediaBytes.size(),
                               .sha256 = QString(64, QLatin1Char('b')),
                               .capturedAt = capturedAt,
                               .completedAt = capturedAt,
                               .width = 640,
                               .height = 480,
                               .durationMs = video ? std::optional<qint64>(61'000) : std::nullopt});
}

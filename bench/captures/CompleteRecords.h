#pragma once

// Complete records with their media files, written into a records folder before the store opens: what
// the benchmarks fill a store with.
#include "captures/records/RecordEntry.h"
#include "captures/records/RecordNames.h"
#include "captures/records/RecordsFolder.h"
#include "captures/records/RecordsIndexLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <thread>
#include <unistd.h>
#include <vector>

// Who captured a record: a device's fingerprint and alias, or this computer (no fingerprint).
struct RecordSource {
    std::optional<QString> fingerprint;
    QString alias;
};

// What a record's picture file holds: these bytes, or, when a file is named, the same bytes as a hard
// link of that file (a store of many records then costs folder entries rather than pictures).
struct RecordPicture {
    QByteArray bytes;
    QString linkedFile;
};

inline QString benchRecordId(int n) {
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
}

// Record n, requested n seconds after a fixed time (later numbers come first in the store), complete
// with its media file holding `picture`: the photo itself, or for a video a stand-in file and a
// poster holding the picture.
inline RecordEntry completeRecord(const QString& records, int n, RecordKind kind, const RecordSource& source,
                                  const RecordPicture& picture) {
    const Instant capturedAt = Instant::fromMicroseconds(1'704'447'000'000'000 + qint64(n) * 1'000'000);
    const QString id = benchRecordId(n);
    const RecordEntry requested =
        newRequestedRecord(id, kind, CaptureQuality::high, capturedAt, source.fingerprint, source.alias, {});
    const bool video = kind == RecordKind::video;
    const QString media = canonicalMediaName(source.alias, mediaExtensionOf(kind), capturedAt);
    const RecordPicture mediaFile = video ? RecordPicture{QByteArray("a video"), {}} : picture;
    const auto write = [&](const QString& name, const RecordPicture& content) {
        const QString path = QDir(records).filePath(name);
        if (!content.linkedFile.isEmpty()) {
            if (::link(QFile::encodeName(content.linkedFile).constData(),
                       QFile::encodeName(path).constData()) != 0)
                qFatal("Cannot link %s", qPrintable(path));
            return;
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content.bytes) != content.bytes.size())
            qFatal("Cannot write %s", qPrintable(file.fileName()));
    };
    write(media, mediaFile);
    std::optional<QString> poster;
    if (video) {
        poster = RecordsFolder::posterFileNameFor(id);
        QDir(records).mkpath(QStringLiteral("posters"));
        write(*poster, picture);
    }
    const qint64 mediaBytes =
        video ? mediaFile.bytes.size() : QFileInfo(QDir(records).filePath(media)).size();
    return requested.copyWith(RecordStatus::complete,
                              {.mediaFileName = media,
                               .posterFileName = poster,
                               .fileSize = mediaBytes,
                               .sha256 = QString(64, QLatin1Char('b')),
                               .capturedAt = capturedAt,
                               .completedAt = capturedAt,
                               .width = 640,
                               .height = 480,
                               .durationMs = video ? std::optional<qint64>(61'000) : std::nullopt});
}

// Writes the records' index files as the store writes them, from several threads at once: each file
// is flushed to the disk, which one thread would wait for once per record.
inline void writeRecordIndexes(const QString& records, const QList<RecordEntry>& entries) {
    constexpr qsizetype writers = 16;
    // The index folder first, made once.
    RecordsIndexLoader(records).writeRecordIndex({}, {});
    std::vector<std::thread> threads;
    for (qsizetype first = 0; first < writers; ++first)
        threads.emplace_back([&records, &entries, first] {
            QList<RecordEntry> share;
            for (qsizetype i = first; i < entries.size(); i += writers)
                share.append(entries.at(i));
            RecordsIndexLoader(records).writeRecordIndex(share, {});
        });
    for (std::thread& thread : threads)
        thread.join();
}

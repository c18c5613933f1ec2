#pragma once

#include "captures/records/RecordNames.h"
#include "captures/records/RecordsIndexLoader.h"
#include "captures/records/RecordsNotifier.h"
#include "i18n/Translations.h"
#include "support/TestSupport.h"
#include "ui/devices/ScreenFixture.h"
#include "ui/records/FakeRecordServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A real records store in the screens' temporary folder, filled with records and their media files
// before it opens; fake record services.
class RecordsFixture : public ScreenFixture {
protected:
    void TearDown() override {
        if (store)
            store->dispose();
    }

    QString recordsFolder() const { return dir.filePath(QStringLiteral("Records")); }

    static QString idOf(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

    // Record n, requested n seconds after the base time (later numbers come first in the store).
    RecordEntry record(int n, RecordStatus status, RecordKind kind = RecordKind::photo,
                       std::optional<QString> fingerprint = QStringLiteral("fp"),
                       const QString& alias = QStringLiteral("Desk"), bool writeMedia = true) {
        const Instant at = Instant::fromMicroseconds(1'704'447'000'000'000 + qint64(n) * 1'000'000);
        RecordEntry entry =
            newRequestedRecord(idOf(n), kind, CaptureQuality::standard, at, fingerprint, alias, {});
        if (status == RecordStatus::requested)
            return entry;
        if (status == RecordStatus::complete || status == RecordStatus::missingFile) {
            const QString media = canonicalMediaName(alias, mediaExtensionOf(kind), at);
            if (writeMedia && status == RecordStatus::complete) {
                QDir().mkpath(recordsFolder());
                QFile file(QDir(recordsFolder()).filePath(media));
                file.open(QIODevice::WriteOnly);
                file.write("media of " + media.toUtf8());
            }
            return entry.copyWith(
                status,
                {.mediaFileName = media,
                 .fileSize = 100,
                 .sha256 = QString(64, QLatin1Char('b')),
                 .capturedAt = at,
                 .completedAt = at,
                 .width = 640,
                 .height = 480,
                 .durationMs = kind == RecordKind::video ? std::optional<qint64>(61'000) : std::nullopt});
        }
        if (status == RecordStatus::failed)
            return entry.copyWith(status, {.errorCode = QStringLiteral("transfer-failed")});
        return entry.copyWith(status, {.capturedAt = at});
    }

    // Opens the store over these entries. Open statuses would expire at start-up, so they are set
    // afterwards through the store's own transitions.
    RecordsNotifier& open(const QList<RecordEntry>& entries) {
        QDir().mkpath(recordsFolder());
        RecordsIndexLoader(recordsFolder()).writeRecordIndex(entries, {});
        store =
            std::make_unique<RecordsNotifier>(recordsFolder(), dir.filePath(QStringLiteral("capture-temp")));
        awaitTask(store->ready());
        return *store;
    }

    QString mediaPath(const RecordEntry& entry) const {
        return QDir(recordsFolder()).filePath(*entry.mediaFileName);
    }

    FakeRecordServices recordServices;
    std::unique_ptr<RecordsNotifier> store;
};

/*
 * Answers the calls that record actions make, without dialogs, programs or a network. A test fills
 * the answer fields, runs an action, then reads the lists to see which calls were made and in what
 * order. Nothing resets itself between calls: an answer stays until it is changed, and the lists
 * grow until the test clears them.
 */
#pragma once

#include "core/wire/ApiError.h"
#include "ui/records/RecordServices.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <optional>

// The records screens' services with scripted answers: leases as set, dialogs answered from the
// fields below, and every call written down.
class FakeRecordServices : public RecordServices {
public:
    struct Message {
        bool error = false;
        QString text;
        std::optional<QString> openFolder;
    };

    QList<ArtifactTransferLease> leaseList;
    std::optional<QString> saveFileAnswer;
    std::optional<QString> folderAnswer;
    // Three answers: true replaces, false asks for numbered copies, and empty means the question
    // was dismissed.
    std::optional<bool> overwriteAnswer;
    bool confirmAnswer = true;
    bool shareAnswer = true;
    bool openAnswer = true;
    std::optional<QString> refusal; // the code of an ApiError that retry and cancel throw
    ArtifactTransferCancelResult cancelResult = ArtifactTransferCancelResult::canceled;

    QStringList opened;
    QList<QStringList> shared;
    QList<QStringList> overwriteQuestions;
    QStringList confirmations;
    QStringList retried;
    QStringList canceled;
    QStringList forgotten;
    QList<Message> messages;

    // The list is replaced before the signal goes out, so a slot that calls leases() already reads
    // the new one.
    void setLeases(QList<ArtifactTransferLease> leases) {
        leaseList = std::move(leases);
        Q_EMIT leasesChanged();
    }

    QList<ArtifactTransferLease> leases() const override { return leaseList; }
    QCoro::Task<void> retryFailedDownload(QString sessionId, QString artifactId) override {
        // Noted before the refusal is thrown, so a refused call is listed too.
        retried.append(sessionId + u'/' + artifactId);
        if (refusal)
            throw ApiError(409, *refusal);
        // Makes this function a coroutine, so the ApiError reaches the caller at its co_await and
        // not at the call itself.
        co_return;
    }
    QCoro::Task<ArtifactTransferCancelResult> cancelIncomingArtifact(QString sessionId,
                                                                     QString artifactId) override {
        canceled.append(sessionId + u'/' + artifactId);
        if (refusal)
            throw ApiError(409, *refusal);
        co_return cancelResult;
    }
    void forgetPendingArtifact(const QString& artifactId) override { forgotten.append(artifactId); }
    bool openPath(const QString& path) override {
        opened.append(path);
        return openAnswer;
    }
    QCoro::Task<bool> shareFiles(QStringList paths) override {
        shared.append(paths);
        co_return shareAnswer;
    }
    QCoro::Task<std::optional<QString>> chooseSaveFile(QString) override { co_return saveFileAnswer; }
    QCoro::Task<std::optional<QString>> chooseFolder() override { co_return folderAnswer; }
    QCoro::Task<std::optional<bool>> confirmOverwrite(QStringList fileNames) override {
        overwriteQuestions.append(fileNames);
        co_return overwriteAnswer;
    }
    // Only the title is kept; the second text is dropped.
    QCoro::Task<bool> confirm(QString title, QString) override {
        confirmations.append(title);
        co_return confirmAnswer;
    }
    void showMessage(bool error, const QString& text, const std::optional<QString>& openFolder) override {
        messages.append({error, text, openFolder});
    }
};

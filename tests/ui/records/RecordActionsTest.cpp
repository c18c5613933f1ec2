/*
 * Runs the actions on records (save, open, share, delete, retry, cancel) against a store with
 * files on disk, while dialogs and transfers are answered by the fake services. A test makes its
 * records, opens the store over them through actionsOver(), often disturbs the files behind the
 * store's back, and then waits for one action at a time. The outcome is read from up to three
 * places: the files in the folders, the store's entries, and the calls and messages the fake wrote
 * down. Those lists run through a whole test, so loops over cases clear the ones they check.
 */
#include "ui/records/RecordActions.h"

#include "ui/records/RecordsFixture.h"

#include <QFileInfo>

namespace {

// Adds the object under test to the records fixture, along with helpers for an export folder,
// leases and a record that is still on its way.
class RecordActionsTest : public RecordsFixture {
protected:
    // Opens the store first, because the actions hold on to it. The returned reference lasts until
    // the next call, which replaces the object.
    RecordActions& actionsOver(const QList<RecordEntry>& entries) {
        open(entries);
        actions = std::make_unique<RecordActions>(*store, recordServices);
        return *actions;
    }

    // Also sets the folder as the chooser's answer. Its name, Export, is the one that the expected
    // "Saved to" messages carry.
    QString exportFolder() {
        const QString folder = dir.filePath(QStringLiteral("Export"));
        QDir().mkpath(folder);
        recordServices.folderAnswer = folder;
        return folder;
    }

    // A file that cannot be opened gives a marker instead of an empty array, so a missing copy
    // cannot pass for an empty file.
    static QByteArray contentOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // A receiving lease that holds the record's transfer in that state.
    static ArtifactTransferLease leaseFor(const QString& id, ArtifactTransferStatus status,
                                          bool retryAvailable,
                                          std::optional<Instant> expiresAt = std::nullopt) {
        // The session id is fixed, which is why the fake's lists hold "session-1/" followed by the
        // record's id. The transfer is keyed by the record's own id. Without expiresAt the lease
        // counts as still running.
        ArtifactTransferLease lease;
        lease.sessionId = QStringLiteral("session-1");
        lease.role = ArtifactTransferLeaseRole::receivingController;
        lease.transfers.insert(id, ArtifactTransferState{id, status, retryAvailable});
        lease.expiresAt = expiresAt;
        return lease;
    }

    // A record of this store that waits for its transfer (open statuses expire when a store opens).
    RecordEntry arriving(const QString& id) {
        // Works on the open store, so actionsOver() has to come first. The record is taken through
        // each status in turn, and the entry returned is the one from the last step.
        awaitTask(store->createRequestedRecord(QStringLiteral("Desk"), QStringLiteral("fp"), id,
                                               RecordKind::video, CaptureQuality::standard, {}));
        awaitTask(store->transitionRecord(id, RecordStatus::capturing, {.capturedAt = Instant::nowUtc()}));
        awaitTask(store->transitionRecord(id, RecordStatus::finalizing));
        return awaitTask(store->transitionRecord(id, RecordStatus::awaitingTransfer));
    }

    std::unique_ptr<RecordActions> actions;
};

TEST_F(RecordActionsTest, ConflictingNamesAreAskedAboutTogetherAndTheAnswerDecidesTheNames) {
    struct Case {
        const char* name;
        std::optional<bool> answer;
        // What saveRecords() returns: false only for the dismissed question, so that the user's
        // selection survives a cancel.
        bool endsSelection;
        int expectedFiles; // in the export folder afterwards
        bool replaced;
    };
    // Two of the three names are already taken in the folder. A no keeps both old files and adds
    // three copies, 2 + 3 = 5. A yes overwrites two and adds one, which makes 3. A cancel leaves
    // just the 2 old files.
    const Case cases[] = {
        {"no: numbered copies", false, true, 5, false},
        {"yes: replaced", true, true, 3, true},
        {"cancel: nothing copied", std::nullopt, false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordEntry photo = record(1, RecordStatus::complete);
        const RecordEntry video = record(2, RecordStatus::complete, RecordKind::video);
        const RecordEntry other = record(3, RecordStatus::complete, RecordKind::photo, QStringLiteral("fp"),
                                         QStringLiteral("Hall"));
        RecordActions& act = actionsOver({photo, video, other});
        const QString folder = exportFolder();
        // The third record's name stays free, so it must not turn up in the question. Each file
        // closes at the end of its turn in the loop, so "old" is on disk before anything is saved.
        for (const RecordEntry& taken : {photo, video}) {
            QFile existing(QDir(folder).filePath(*taken.mediaFileName));
            ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
            existing.write("old");
        }
        recordServices.overwriteAnswer = c.answer;
        recordServices.overwriteQuestions.clear();
        recordServices.messages.clear();

        EXPECT_EQ(awaitTask(act.saveRecords(store->state())), c.endsSelection);

        // The store's order: newest first.
        ASSERT_EQ(recordServices.overwriteQuestions.size(), 1);
        EXPECT_EQ(recordServices.overwriteQuestions.first(),
                  (QStringList{*video.mediaFileName, *photo.mediaFileName}));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), c.expectedFiles);
        const QByteArray photoNow = contentOf(QDir(folder).filePath(*photo.mediaFileName));
        EXPECT_EQ(photoNow, c.replaced ? contentOf(mediaPath(photo)) : QByteArray("old"));
        // True only for an answer that holds false; an empty optional does not equal false, so the
        // cancel case skips this block.
        if (c.answer == false) {
            // The existing file counts as the first, so the copy beside it gets number 2.
            const QString numbered = QDir(folder).filePath(numberedFileName(*video.mediaFileName, 2));
            EXPECT_EQ(contentOf(numbered), contentOf(mediaPath(video)));
            EXPECT_TRUE(numbered.endsWith(QStringLiteral("-2.mp4")));
        }
        // Asks whether there was an answer at all, so both no and yes come in here; only the
        // cancel case must stay silent.
        if (c.answer) {
            ASSERT_EQ(recordServices.messages.size(), 1);
            EXPECT_FALSE(recordServices.messages.first().error);
            // The count in front is the number of files saved. The name sits between Unicode
            // isolate marks, which keep its writing direction from disturbing the sentence around
            // it.
            EXPECT_EQ(recordServices.messages.first().text,
                      QStringLiteral("(3) Saved to \u2068Export\u2069"));
            EXPECT_EQ(recordServices.messages.first().openFolder, folder);
        } else {
            EXPECT_TRUE(recordServices.messages.isEmpty());
        }
        // The next case makes the same three records again. The store is closed before its folder
        // goes, and the export folder is emptied too, since leftovers would change both the
        // question and the file count.
        store->dispose();
        store.reset();
        QDir(folder).removeRecursively();
        QDir(recordsFolder()).removeRecursively();
    }
}

// The store lists newest first, here 3, 2, 1, so the copy that fails lies between two good ones: a
// save that stopped at the first error would leave out record 1.
TEST_F(RecordActionsTest, OneCopyThatFailsLeavesTheOthersSavedAndShowsOnlyTheFailure) {
    const RecordEntry first = record(1, RecordStatus::complete);
    const RecordEntry second = record(2, RecordStatus::complete, RecordKind::video);
    const RecordEntry third =
        record(3, RecordStatus::complete, RecordKind::photo, QStringLiteral("fp"), QStringLiteral("Hall"));
    RecordActions& act = actionsOver({first, second, third});
    const QString folder = exportFolder();
    // A folder where the copy of the video would go: it cannot be replaced by a file.
    ASSERT_TRUE(QDir(folder).mkpath(*second.mediaFileName));
    // A yes makes the video aim at the blocked name itself and not at a numbered one beside it.
    recordServices.overwriteAnswer = true;

    // True in spite of the failure: the selection ends once the copying was tried.
    EXPECT_TRUE(awaitTask(act.saveRecords(store->state())));

    EXPECT_EQ(contentOf(QDir(folder).filePath(*first.mediaFileName)), contentOf(mediaPath(first)));
    EXPECT_EQ(contentOf(QDir(folder).filePath(*third.mediaFileName)), contentOf(mediaPath(third)));
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(*second.mediaFileName)).isDir());
    ASSERT_EQ(recordServices.messages.size(), 1);
    EXPECT_TRUE(recordServices.messages.first().error);
    EXPECT_EQ(recordServices.messages.first().text, QStringLiteral("Could not save all selected files"));
    // No half-written copy is left behind.
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        EXPECT_FALSE(name.endsWith(QStringLiteral(".part"))) << name.toStdString();
}

TEST_F(RecordActionsTest, ASelectionLeavesOutARecordWhoseFileWentAndMarksItMissing) {
    const RecordEntry photo = record(1, RecordStatus::complete);
    const RecordEntry video = record(2, RecordStatus::complete, RecordKind::video);
    RecordActions& act = actionsOver({photo, video});
    const QString folder = exportFolder();
    // Removed after the store was opened, so the store still calls the record complete and only
    // the save can find out that the file went.
    ASSERT_TRUE(QFile::remove(mediaPath(photo)));

    EXPECT_TRUE(awaitTask(act.saveRecords(store->state())));

    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{*video.mediaFileName});
    ASSERT_TRUE(store->findRecord(photo.id));
    EXPECT_EQ(store->findRecord(photo.id)->status, RecordStatus::missingFile);
    ASSERT_EQ(recordServices.messages.size(), 1);
    // One file was saved, so the message has no count in front, unlike the "(3)" for several.
    EXPECT_EQ(recordServices.messages.first().text, QStringLiteral("Saved to \u2068Export\u2069"));
}

// overwriteAnswer stays empty here, so the replacement cannot come from a yes to the overwrite
// question: picking the file in the save dialog is enough.
TEST_F(RecordActionsTest, SavingOneRecordReplacesTheChosenFileAndNamesItsFolder) {
    const RecordEntry photo = record(1, RecordStatus::complete);
    RecordActions& act = actionsOver({photo});
    const QString target = QDir(exportFolder()).filePath(QStringLiteral("mine.jpg"));
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    // Closed by hand because the object lives until the end of the test, and "old" has to be on
    // disk before the save replaces it.
    existing.close();
    recordServices.saveFileAnswer = target;

    awaitTask(act.saveRecord(photo));

    EXPECT_EQ(contentOf(target), contentOf(mediaPath(photo)));
    ASSERT_EQ(recordServices.messages.size(), 1);
    EXPECT_EQ(recordServices.messages.first().text, QStringLiteral("Saved to \u2068Export\u2069"));
    EXPECT_EQ(recordServices.messages.first().openFolder, QFileInfo(target).absolutePath());
}

TEST_F(RecordActionsTest, ActionsOnARecordWhoseFileWentSayItIsUnavailable) {
    const RecordEntry photo = record(1, RecordStatus::complete);
    RecordActions& act = actionsOver({photo});
    ASSERT_TRUE(QFile::remove(mediaPath(photo)));
    // With a target chosen, a copy that does not appear is due to the lost file and not to a
    // dismissed dialog.
    recordServices.saveFileAnswer = dir.filePath(QStringLiteral("copy.jpg"));

    // All three calls get the entry as it was before the file went, still marked complete, so each
    // has to look at the disk for itself.
    awaitTask(act.openRecord(photo));
    awaitTask(act.saveRecord(photo));
    awaitTask(act.shareRecord(photo));

    ASSERT_EQ(recordServices.messages.size(), 3);
    for (const FakeRecordServices::Message& message : recordServices.messages)
        EXPECT_EQ(message.text, QStringLiteral("The file is unavailable"));
    EXPECT_TRUE(recordServices.opened.isEmpty());
    EXPECT_TRUE(recordServices.shared.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("copy.jpg"))));
    ASSERT_TRUE(store->findRecord(photo.id));
    EXPECT_EQ(store->findRecord(photo.id)->status, RecordStatus::missingFile);
}

TEST_F(RecordActionsTest, OpeningARecordThatNoProgramTakesSaysSo) {
    const RecordEntry photo = record(1, RecordStatus::complete);
    RecordActions& act = actionsOver({photo});
    struct Case {
        bool programTakesIt;
        QStringList messages;
    };
    for (const Case& c :
         {Case{true, {}}, Case{false,
                               {QStringLiteral("No program on this computer opens \u2068%1\u2069")
                                    .arg(*photo.mediaFileName)}}}) {
        SCOPED_TRACE(c.programTakesIt);
        recordServices.messages.clear();
        recordServices.opened.clear();
        recordServices.openAnswer = c.programTakesIt;

        awaitTask(act.openRecord(photo));

        // The path is handed over in both cases; the error comes from the answer that openPath()
        // gives, not from a check made beforehand.
        EXPECT_EQ(recordServices.opened, QStringList{mediaPath(photo)});
        QStringList shown;
        for (const FakeRecordServices::Message& message : recordServices.messages) {
            EXPECT_TRUE(message.error);
            shown.append(message.text);
        }
        EXPECT_EQ(shown, c.messages);
    }
}

// The stuck record is in the middle of the ids, so the one after it shows that the loop goes on.
// Records 1 and 3 are deleted and record 2 is not, which gives "Deleted: 2. Failed: 1", and the
// entry that failed stays in the store.
TEST_F(RecordActionsTest, DeletingASelectionGoesOnPastARecordWhoseFileCannotBeRemoved) {
    const RecordEntry first = record(1, RecordStatus::complete);
    const RecordEntry stuck = record(2, RecordStatus::complete);
    const RecordEntry failed = record(3, RecordStatus::failed);
    RecordActions& act = actionsOver({first, stuck, failed});
    // Where the media file was, a folder now stands, which deleting a record never removes.
    ASSERT_TRUE(QFile::remove(mediaPath(stuck)));
    ASSERT_TRUE(QDir().mkpath(mediaPath(stuck)));

    EXPECT_TRUE(awaitTask(act.deleteRecords({first.id, stuck.id, failed.id})));

    EXPECT_EQ(recordServices.confirmations, QStringList{QStringLiteral("Delete selected?")});
    ASSERT_EQ(store->state().size(), 1);
    EXPECT_EQ(store->state().first().id, stuck.id);
    EXPECT_FALSE(QFileInfo::exists(mediaPath(first)));
    ASSERT_EQ(recordServices.messages.size(), 1);
    EXPECT_TRUE(recordServices.messages.first().error);
    EXPECT_EQ(recordServices.messages.first().text, QStringLiteral("Deleted: 2. Failed: 1"));
}

TEST_F(RecordActionsTest, DeletingAsksForASelectionButNotForOneRecord) {
    const RecordEntry first = record(1, RecordStatus::complete);
    const RecordEntry second = record(2, RecordStatus::complete);
    RecordActions& act = actionsOver({first, second});
    // Stays false for both calls: it stops the selection, while the single record is deleted
    // without being asked about, so the number of confirmations remains 1.
    recordServices.confirmAnswer = false;

    EXPECT_FALSE(awaitTask(act.deleteRecords({first.id, second.id})));
    EXPECT_EQ(store->state().size(), 2);

    awaitTask(act.deleteRecord(first));
    EXPECT_EQ(recordServices.confirmations.size(), 1);
    EXPECT_EQ(store->state().size(), 1);
    ASSERT_EQ(recordServices.messages.size(), 1);
    EXPECT_EQ(recordServices.messages.first().text, QStringLiteral("Deleted permanently"));
}

TEST_F(RecordActionsTest, RetryIsOfferedOnlyWhileTheLeaseAllowsItAndARefusalShowsItsCode) {
    const RecordEntry failed = record(1, RecordStatus::failed);
    RecordActions& act = actionsOver({failed});
    const Instant now = Instant::nowUtc();
    struct Case {
        const char* name;
        ArtifactTransferLease lease;
        bool offered;
    };
    // Times are in microseconds: the expired lease ended one second ago, the running one has ten
    // minutes left, long enough for a slow test run. Removing the record is offered in all four
    // cases.
    const Case cases[] = {
        {"retryable", leaseFor(failed.id, ArtifactTransferStatus::failed, true), true},
        {"not retryable", leaseFor(failed.id, ArtifactTransferStatus::failed, false), false},
        {"expired lease",
         leaseFor(failed.id, ArtifactTransferStatus::failed, true, now.addMicroseconds(-1'000'000)), false},
        {"lease still running",
         leaseFor(failed.id, ArtifactTransferStatus::failed, true, now.addMicroseconds(600'000'000)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recordServices.setLeases({c.lease});
        EXPECT_EQ(act.canRetryRecordTransfer(failed), c.offered);
        EXPECT_EQ(act.menuEntries(failed).contains(RecordMenuEntry::retry), c.offered);
        EXPECT_TRUE(act.menuEntries(failed).contains(RecordMenuEntry::remove));
    }

    recordServices.setLeases({leaseFor(failed.id, ArtifactTransferStatus::failed, true)});
    awaitTask(act.retryRecordTransfer(failed));
    EXPECT_EQ(recordServices.retried, QStringList{QStringLiteral("session-1/") + failed.id});
    // A retry that was accepted shows nothing.
    EXPECT_TRUE(recordServices.messages.isEmpty());

    // A code from the host reaches the screen without its control characters.
    recordServices.refusal = QStringLiteral("artifact-not-ready\n");
    awaitTask(act.retryRecordTransfer(failed));
    ASSERT_EQ(recordServices.messages.size(), 1);
    EXPECT_EQ(recordServices.messages.first().text,
              QStringLiteral("Webcam command failed (error: \u2068artifact-not-ready\u2069)"));
}

TEST_F(RecordActionsTest, CancelAsksFirstThenStopsTheTransferAndTheLiveScreenForgetsIt) {
    RecordActions& act = actionsOver({});
    const RecordEntry waiting = arriving(idOf(7));
    // No lease holds this transfer yet, so there is nothing to cancel, and a record still waiting
    // offers no other entry.
    EXPECT_TRUE(act.menuEntries(waiting).isEmpty());
    recordServices.setLeases({leaseFor(waiting.id, ArtifactTransferStatus::transferring, false)});
    EXPECT_EQ(act.menuEntries(waiting), QList<RecordMenuEntry>{RecordMenuEntry::cancelTransfer});

    recordServices.confirmAnswer = false;
    awaitTask(act.cancelRecordTransfer(waiting));
    // A no to the question must end the action before the host is called.
    EXPECT_TRUE(recordServices.canceled.isEmpty());

    recordServices.confirmAnswer = true;
    awaitTask(act.cancelRecordTransfer(waiting));
    EXPECT_EQ(recordServices.confirmations,
              (QStringList{QStringLiteral("Cancel transfer?"), QStringLiteral("Cancel transfer?")}));
    EXPECT_EQ(recordServices.canceled, QStringList{QStringLiteral("session-1/") + waiting.id});
    EXPECT_EQ(recordServices.forgotten, QStringList{waiting.id});

    // Once the transfer is complete there is nothing left to cancel.
    recordServices.setLeases({leaseFor(waiting.id, ArtifactTransferStatus::complete, false)});
    EXPECT_FALSE(act.canCancelRecordTransfer(waiting));
    // Called directly, past the menu, the action checks the lease again and sends nothing, so the
    // list stays at one entry.
    awaitTask(act.cancelRecordTransfer(waiting));
    EXPECT_EQ(recordServices.canceled.size(), 1);

    recordServices.setLeases({leaseFor(waiting.id, ArtifactTransferStatus::transferring, false)});
    recordServices.refusal = QStringLiteral("not-found");
    awaitTask(act.cancelRecordTransfer(waiting));
    // Messages are not cleared in this test, so this single one also shows that the declined, the
    // successful and the pointless cancel were silent.
    ASSERT_EQ(recordServices.messages.size(), 1);
    EXPECT_EQ(recordServices.messages.first().text,
              QStringLiteral("Webcam command failed (error: \u2068not-found\u2069)"));
    // Still the one from the successful cancel: after a refusal the transfer may go on, so the
    // live screen keeps it.
    EXPECT_EQ(recordServices.forgotten.size(), 1);
}

TEST_F(RecordActionsTest, SharingShowsTheAvailableFilesInOrderAndReportsAFailure) {
    const RecordEntry photo = record(1, RecordStatus::complete);
    const RecordEntry video = record(2, RecordStatus::complete, RecordKind::video);
    const RecordEntry gone = record(3, RecordStatus::complete);
    RecordActions& act = actionsOver({photo, video, gone});
    ASSERT_TRUE(QFile::remove(mediaPath(gone)));

    // The store's order is gone, video, photo; the lost file drops out and the other two keep
    // their places.
    EXPECT_TRUE(awaitTask(act.shareRecords(store->state())));
    ASSERT_EQ(recordServices.shared.size(), 1);
    EXPECT_EQ(recordServices.shared.first(), (QStringList{mediaPath(video), mediaPath(photo)}));

    recordServices.shareAnswer = false;
    // True although sharing failed, as with saving. The only message comes from this call, so the
    // earlier share, which went well, showed none.
    EXPECT_TRUE(awaitTask(act.shareRecords({photo})));
    ASSERT_EQ(recordServices.messages.size(), 1);
    EXPECT_EQ(recordServices.messages.first().text, QStringLiteral("Could not share the selected files"));
}

} // namespace

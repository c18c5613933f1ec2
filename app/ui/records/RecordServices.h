#pragma once

#include "artifacts/TransferEnums.h"
#include "captures/transfer/ArtifactTransferLease.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// What the records screens use beyond the records store: the transfer leases with retry and cancel,
// the desktop (default program, file manager, dialogs) and the snackbars. The running program joins it
// to the real subsystems and to the page's dialogs; tests give a fake. `leasesChanged` is heard after
// every change of the leases.
class RecordServices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<ArtifactTransferLease> leases() const = 0;
    // Reopens a failed download; throws ApiError when the host or the lease refuse it.
    virtual QCoro::Task<void> retryFailedDownload(QString sessionId, QString artifactId) = 0;
    // Stops an arriving transfer and drops its record; throws ApiError when refused.
    virtual QCoro::Task<ArtifactTransferCancelResult> cancelIncomingArtifact(QString sessionId,
                                                                             QString artifactId) = 0;
    // The live screen stops waiting for the artifact.
    virtual void forgetPendingArtifact(const QString& artifactId) = 0;

    // Opens the file or folder with the system's default program: false when no program took it.
    virtual bool openPath(const QString& path) = 0;
    // Shows the files to the user for sharing: true when they were shown.
    virtual QCoro::Task<bool> shareFiles(QStringList paths) = 0;

    // The save dialog with a suggested name: the chosen path, none when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseSaveFile(QString suggestedName) = 0;
    // The folder picker: the chosen folder, none when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseFolder() = 0;
    // Asks whether to replace the named files: true (yes), false (no), none (cancelled).
    virtual QCoro::Task<std::optional<bool>> confirmOverwrite(QStringList fileNames) = 0;
    // A confirmation with a title and a message: true only when confirmed.
    virtual QCoro::Task<bool> confirm(QString title, QString message) = 0;

    // A snackbar: an error, or a notice that may offer to open a folder.
    virtual void showMessage(bool error, const QString& text, const std::optional<QString>& openFolder) = 0;

Q_SIGNALS:
    void leasesChanged();
};

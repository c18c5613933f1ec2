/*
 * Joins the Records tab to the records store, the artifact transfers, the session engine and the
 * desktop. The screen model calls a services object, which forwards to container objects or asks
 * the user through the shared dialogs object and turns the untyped answer into a typed one.
 * Changes of the transfers travel the other way, as a signal. The registration function creates
 * the models, hands them to QML and links the tab to the shell.
 */
#include "wiring/RecordsProviders.h"

#include "captures/records/RecordsProviders.h"
#include "core/DeviceInfo.h"
#include "core/SettingsNotifier.h"
#include "i18n/Translations.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "ui/records/DesktopFiles.h"
#include "ui/records/RecordThumbnailProvider.h"
#include "wiring/ArtifactReceiveProviders.h"
#include "wiring/OutgoingSessionProviders.h"
#include "wiring/ShellProviders.h"
#include "wiring/WebcamSessionProviders.h"

#include <QQmlEngine>
#include <QStandardPaths>
#include <QUrl>

namespace {

// A chosen file or folder as the dialogs answer it (a URL), as a local path.
std::optional<QString> localPathOf(const QVariant& answer) {
    const QUrl url = answer.toUrl();
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    return url.toLocalFile();
}

// The records screens' services as the running program gives them. The objects are read from the
// container when used, never kept: the container disposes of them in its own order.
class RecordServicesWiring : public RecordServices {
public:
    explicit RecordServicesWiring(Container* in)
        : in_(in) {
        // Reading the transfers here creates them together with this object if nothing has read
        // them yet. The signal carries no leases, so a listener calls leases() again to get the
        // new list.
        connect(&in->read(artifactTransferProvider), &NotifierBase::changed, this,
                &RecordServices::leasesChanged);
    }

    QList<ArtifactTransferLease> leases() const override {
        return in_->read(artifactTransferProvider).state();
    }
    QCoro::Task<void> retryFailedDownload(QString sessionId, QString artifactId) override {
        return in_->read(artifactFollowUpProvider).retryFailedDownload(sessionId, artifactId);
    }
    QCoro::Task<ArtifactTransferCancelResult> cancelIncomingArtifact(QString sessionId,
                                                                     QString artifactId) override {
        return in_->read(artifactFollowUpProvider).cancelIncomingArtifact(sessionId, artifactId);
    }
    void forgetPendingArtifact(const QString& artifactId) override {
        in_->read(outgoingSessionProvider).forgetPendingArtifact(artifactId);
    }
    bool openPath(const QString& path) override { return openWithDefaultProgram(path); }
    QCoro::Task<bool> shareFiles(QStringList paths) override { return showInFileManager(paths); }
    QCoro::Task<std::optional<QString>> chooseSaveFile(QString suggestedName) override {
        // QCoro tasks begin at the call, so the question is put here and the co_await below only
        // waits for the answer. The folder goes as URL text, not as a plain path.
        QCoro::Task<QVariant> asking = dialogs().ask(
            QStringLiteral("saveFile"),
            {{QStringLiteral("name"), suggestedName},
             {QStringLiteral("folder"),
              QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
                  .toString()}});
        co_return localPathOf(co_await asking);
    }
    QCoro::Task<std::optional<QString>> chooseFolder() override {
        QCoro::Task<QVariant> asking = dialogs().ask(QStringLiteral("folder"), {});
        co_return localPathOf(co_await asking);
    }
    QCoro::Task<std::optional<bool>> confirmOverwrite(QStringList fileNames) override {
        // Exactly one name picks the singular title; every other count, zero included, picks the
        // plural.
        const QString title =
            text(fileNames.size() == 1 ? TextKey::confirmOverwriteFile : TextKey::confirmOverwriteFiles);
        // The names travel as one string with a line each: a.png and b.png arrive as "a.png", a
        // newline, then "b.png".
        QCoro::Task<QVariant> asking =
            dialogs().ask(QStringLiteral("overwrite"), {{QStringLiteral("title"), title},
                                                        {QStringLiteral("names"), fileNames.join(u'\n')}});
        const QVariant answer = co_await asking;
        // There are three results: yes, no, and nothing when the answer is not a boolean. The type
        // is checked first because toBool() turns an empty QVariant into false, which would make a
        // missing answer look like a refusal.
        if (answer.typeId() != QMetaType::Bool)
            co_return std::nullopt;
        co_return answer.toBool();
    }
    QCoro::Task<bool> confirm(QString title, QString message) override {
        QCoro::Task<QVariant> asking =
            dialogs().ask(QStringLiteral("confirm"),
                          {{QStringLiteral("title"), title}, {QStringLiteral("message"), message}});
        const QVariant answer = co_await asking;
        // Here a missing answer counts as no, unlike in the overwrite question. The type check
        // also keeps a text answer such as "ok", which toBool() would read as true, from passing
        // as consent.
        co_return answer.typeId() == QMetaType::Bool&& answer.toBool();
    }
    void showMessage(bool error, const QString& text, const std::optional<QString>& openFolder) override {
        // An absent folder is sent as an empty string, so receivers have to treat empty as no
        // folder to open.
        Q_EMIT dialogs().messageShown(error, text, openFolder.value_or(QString()));
    }

private:
    RecordDialogs& dialogs() const { return in_->read(recordDialogsProvider); }

    Container* in_;
};

} // namespace

const Provider<RecordDialogs> recordDialogsProvider{
    "recordDialogsProvider", [](Container&) { return std::make_shared<RecordDialogs>(nullptr); }};

// The container hands out the interface type; the wiring class stays private to the unnamed
// namespace, so callers depend on RecordServices alone.
const Provider<RecordServices> recordServicesProvider{
    "recordServicesProvider",
    [](Container& container) { return std::make_shared<RecordServicesWiring>(&container); }};

const Provider<RecordsTabModel> recordsTabModelProvider{
    "recordsTabModelProvider", [](Container& container) {
        return std::make_shared<RecordsTabModel>(
            container.read(recordsProvider), container.read(recordServicesProvider),
            container.read(settingsProvider), container.read(favoriteDevicesProvider),
            container.read(transferProgressProvider), container.read(homeTabProvider),
            container.read(deviceInfoProvider).deviceType);
    }};

void registerRecordsViewModels(Container& container, QQmlEngine& engine) {
    container.read(recordDialogsProvider).registerForQml();
    RecordsTabModel& tab = container.read(recordsTabModelProvider);
    tab.registerForQml();
    HomeShellModel& shell = container.read(homeShellModelProvider);
    // The shell is the receiver, so Qt drops this connection when either of the two objects is
    // destroyed.
    QObject::connect(&tab, &RecordsTabModel::selectionModeChanged, &shell,
                     &HomeShellModel::setRecordsActionHidden);
    // The engine takes ownership of the image provider, hence the plain new with no delete. The
    // records folder is read at this point and handed over.
    engine.addImageProvider(QLatin1String(RecordThumbnailProvider::providerId),
                            new RecordThumbnailProvider(container.read(recordsProvider).folder()));
}

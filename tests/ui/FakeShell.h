/*
 * Builds one object that owns settings, stores, fakes and view models, wired together by
 * reference, so a test can load the root view and then drive or inspect any part. The members are
 * built in declaration order, and the later ones take references to the earlier ones. The
 * constructor then waits for the records store and links the Webcam tab to the remote live model.
 * A test calls registerForQml before its engine reads the singletons, and may fill in devices and
 * records through the two sample methods. The settings, the paired-device list and the home tab
 * are shared, so a change made through one model is seen by the others that hold the same object.
 */
#pragma once

#include "captures/records/RecordNames.h"
#include "captures/records/RecordsNotifier.h"
#include "captures/transfer/TransferProgressNotifier.h"
#include "core/PreferencesStore.h"
#include "core/SettingsNotifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "core/theme/ActiveTheme.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "startup/ErrorSnack.h"
#include "support/TestSupport.h"
#include "ui/devices/AddDeviceModel.h"
#include "ui/devices/DevicesTabModel.h"
#include "ui/devices/FakeDeviceServices.h"
#include "ui/devices/HomeShellModel.h"
#include "ui/devices/QuickOptionsModel.h"
#include "ui/devices/WebcamTabModel.h"
#include "ui/live/FakeLiveServices.h"
#include "ui/live/LocalLiveModel.h"
#include "ui/live/RemoteLiveModel.h"
#include "ui/pairing/PairingPageModel.h"
#include "ui/records/FakeRecordServices.h"
#include "ui/records/RecordDialogs.h"
#include "ui/records/RecordsTabModel.h"
#include "ui/settings/AboutModel.h"
#include "ui/settings/FakeSettingsServices.h"
#include "ui/settings/LanguageModel.h"
#include "ui/settings/NetworkLogModel.h"
#include "ui/settings/SettingsScreenModel.h"
#include "ui/settings/WelcomeModel.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

// The root view's view models over real settings in a temporary folder, a paired-device list kept in
// memory, an empty records store and fake network, record and settings services: what the root view
// needs to load without a running program.
// QML singletons are read once per engine: hand them over (registerForQml) before the engine that
// loads the root reads them.
class FakeShell {
public:
    // The body runs when every member already exists, so it can wait for the records store and
    // connect two models. A test therefore gets a store that has finished starting.
    explicit FakeShell(bool completedWelcome)
        : welcomeCompleted(markWelcome(persistence, completedWelcome)) {
        awaitTask(records.ready());
        // The Webcam tab opens a computer's live screen on the model that the page shows.
        QObject::connect(&webcamTab, &WebcamTabModel::remoteLiveRequested, &remoteLive,
                         &RemoteLiveModel::open);
    }
    // The store is disposed while the members it may use are still alive. The temporary folder is
    // declared first and so destroyed last, after everything that keeps files in it.
    ~FakeShell() { records.dispose(); }

    // Registers the models and the theme, not the notifiers behind them: QML reaches the settings,
    // favorites and records through these objects. They must outlive the engine that uses them.
    void registerForQml() {
        theme.registerForQml();
        errorSnack.registerForQml();
        homeShell.registerForQml();
        webcamTab.registerForQml();
        devicesTab.registerForQml();
        addDevice.registerForQml();
        quickOptions.registerForQml();
        welcome.registerForQml();
        about.registerForQml();
        pairing.registerForQml();
        recordsTab.registerForQml();
        recordDialogs.registerForQml();
        settingsScreen.registerForQml();
        languages.registerForQml();
        networkLog.registerForQml();
        remoteLive.registerForQml();
        localLive.registerForQml();
    }

    // Two computers on the network, both paired, a phone that is not, and a third paired computer that
    // is away. One name is written with a hyphen, as computers are often named: in a right-to-left
    // language it stands as a Latin word inside the sentence.
    void addSampleDevices() {
        // The letters a and b belong to the same two names in fillRecords, so the sample devices
        // and the sample records describe the same computers.
        const Device studio = nearbyDevice(QStringLiteral("Studio Mac"), DeviceType::mac, QChar('a'),
                                           QStringLiteral("192.168.1.23"));
        const Device office = nearbyDevice(QStringLiteral("Office-PC"), DeviceType::windows, QChar('b'),
                                           QStringLiteral("192.168.1.40"));
        const Device phone = nearbyDevice(QStringLiteral("Pixel 8"), DeviceType::android, QChar('c'),
                                          QStringLiteral("192.168.1.57"));
        const Device away = nearbyDevice(QStringLiteral("Living Room PC"), DeviceType::windows, QChar('d'),
                                         QStringLiteral("192.168.1.61"));
        // The device model is set on a copy, and that copy goes both to the paired list and to the
        // nearby list, so the two agree about this computer.
        Device studioModel = studio;
        studioModel.deviceModel = QStringLiteral("MacBook Pro");
        favorites.save(pairedDevice(studioModel));
        favorites.save(pairedDevice(office));
        favorites.save(pairedDevice(away));
        // The lists overlap on purpose: the phone is here but was not saved as a favorite, while
        // the third paired computer is left out and so counts as away.
        services.setNearby({studioModel, office, phone});
    }

    // Records in every state by the two computers: photos and a video with real JPEG pictures, captures
    // under way, a failed download and a photo whose file has gone.
    void addSampleRecords() { awaitTask(fillRecords()); }

    QTemporaryDir dir;
    // The path comes from dir, which must be declared before this member. Each FakeShell has its
    // own folder, so no preference passes from one test to the next.
    PersistenceService persistence{PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json"))),
                                   QString(), QString(), LocaleControl{}};
    // Stored before the welcome model reads it.
    const bool welcomeCompleted;
    // Reads its values through persistence, so it has to come after it. Many of the models below
    // hold a reference to this one object, and a test that changes it reaches them all.
    SettingsNotifier settings{persistence};
    DynamicPaletteNotifier palette;
    ActiveTheme theme{settings, palette};
    ErrorSnack errorSnack{nullptr};
    // Stands in memory for the stored paired-device list. It must be declared before favorites,
    // whose two functions read and replace it.
    QStringList stored;
    // Both functions capture this, so the object has to stay at one address for its whole life.
    // The read function always returns a value: with nothing saved it is an empty list, not an
    // absent one.
    FavoriteDevicesNotifier favorites{FavoriteDevicesStorage{
        [this] { return std::optional(stored); }, [this](const QStringList& texts) { stored = texts; }}};
    FakeDeviceServices services;
    // Shared by the shell model and the records model, so both work on the same selected tab.
    HomeTabNotifier homeTab;
    HomeShellModel homeShell{homeTab, settings, services};
    WebcamTabModel webcamTab{settings, favorites, services};
    DevicesTabModel devicesTab{settings, favorites, services};
    AddDeviceModel addDevice{settings, favorites, services};
    QuickOptionsModel quickOptions{settings};
    WelcomeModel welcome{persistence, settings};
    PairingScreen pairingScreen;
    PairingPageModel pairing{pairingScreen, favorites};
    // Version and day are fixed, so what the model shows does not change with the day the test
    // runs.
    AboutModel about{QStringLiteral("1.0.0"), [] { return QDate(2026, 12, 18); }};
    // Both folders lie inside the temporary folder, so records and unfinished captures disappear
    // with it.
    RecordsNotifier records{dir.filePath(QStringLiteral("Records")),
                            dir.filePath(QStringLiteral("capture-temp"))};
    FakeRecordServices recordServices;
    TransferProgressNotifier progress;
    RecordsTabModel recordsTab{records,  recordServices, settings,           favorites,
                               progress, homeTab,        DeviceType::windows};
    RecordDialogs recordDialogs{nullptr};
    FakeSettingsServices settingsServices;
    NetworkLogNotifier log;
    SettingsScreenModel settingsScreen{settings, settingsServices, palette};
    LanguageModel languages{settings, settingsServices};
    // The program path, arguments and locale name are handed in as fixed values, which keeps the
    // network log model independent of the machine that runs the test.
    NetworkLogModel networkLog{log, settings, settingsServices,
                               NetworkLogModel::System{.programPath = QStringLiteral("/usr/bin/lumiview"),
                                                       .arguments = {},
                                                       .localeName = [] { return QStringLiteral("en_US"); }}};

    FakeLiveServices liveServices;
    // The receiver of the connection made in the constructor. It is destroyed before webcamTab,
    // and Qt then drops the connection by itself.
    RemoteLiveModel remoteLive{liveServices, settings, persistence};
    LocalLiveModel localLive{liveServices, settings};

private:
    // A small real JPEG picture: a band of colour and a darker square, so a thumbnail is recognisable.
    static void writePicture(const QString& path, QColor color) {
        // The square is centred: 110 + 100 + 110 makes the width of 320, and 70 + 100 + 70 the
        // height of 240. The painter is ended before saving, so that the image is complete and no
        // longer in use.
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(color);
        QPainter painter(&image);
        painter.fillRect(QRect(110, 70, 100, 100), color.darker(160));
        painter.end();
        image.save(path, "JPG");
    }

    // Takes each sample through the store's own calls, step by step, and leaves it at the point
    // its status names. No status is written directly, so the records look as they would after a
    // real capture. The caller has to wait for the task, since it works on this object.
    QCoro::Task<void> fillRecords() {
        struct Sample {
            QChar device;
            const char* alias;
            RecordKind kind;
            RecordStatus status;
            // Left empty for the samples that stop before a picture is written.
            QColor color;
        };
        const QList<Sample> samples{
            {u'b', "Office-PC", RecordKind::photo, RecordStatus::complete, QColor(0x4a, 0x90, 0xd9)},
            {u'a', "Studio Mac", RecordKind::video, RecordStatus::complete, QColor(0xd9, 0x8a, 0x4a)},
            {u'b', "Office-PC", RecordKind::photo, RecordStatus::missingFile, Qt::gray},
            {u'a', "Studio Mac", RecordKind::photo, RecordStatus::failed, {}},
            {u'b', "Office-PC", RecordKind::video, RecordStatus::awaitingTransfer, {}},
            {u'a', "Studio Mac", RecordKind::photo, RecordStatus::transferring, {}},
            {u'b', "Office-PC", RecordKind::video, RecordStatus::recording, {}},
            {u'b', "Office-PC", RecordKind::photo, RecordStatus::complete, QColor(0x5c, 0xb8, 0x6a)},
        };
        // The folder has to exist before the pictures are saved into it directly, without the
        // store.
        records.folder().ensureRecordsFolder();
        const Instant base = Instant::fromMicroseconds(1'797'500'000'000'000);
        for (int n = 0; n < samples.size(); ++n) {
            const Sample& sample = samples[n];
            // The position as 32 hexadecimal digits padded with zeros: the first sample gets 31
            // zeros and a 1, the eighth 31 zeros and an 8. The ids are thus distinct and the same
            // in every run.
            const QString id = QStringLiteral("%1").arg(n + 1, 32, 16, QLatin1Char('0'));
            const QString alias = QString::fromLatin1(sample.alias);
            // The samples are ten minutes apart, 600,000,000 microseconds, so the eighth is taken
            // 70 minutes after the first. The distinct times give the list a definite order.
            const Instant at = base.addMicroseconds(qint64(n) * 600'000'000);
            co_await records.createRequestedRecord(alias, QString(sample.device).repeated(40), id,
                                                   sample.kind, CaptureQuality::standard, std::nullopt);
            const bool video = sample.kind == RecordKind::video;
            // The step after the request depends on the kind: a video is recording, a photo
            // capturing.
            const RecordStatus under = video ? RecordStatus::recording : RecordStatus::capturing;
            const RecordTransitionValues captured{.capturedAt = at};
            co_await records.transitionRecord(id, under, captured);
            if (sample.status == RecordStatus::recording)
                continue;
            // Every sample but the one still recording passes through finalizing. From here it
            // fails, waits for its transfer or is committed.
            co_await records.transitionRecord(id, RecordStatus::finalizing);
            if (sample.status == RecordStatus::failed) {
                co_await records.failRecord(id, QStringLiteral("transfer-failed"));
                continue;
            }
            if (sample.status == RecordStatus::awaitingTransfer ||
                sample.status == RecordStatus::transferring) {
                // A transferring record first has to wait for its transfer, so that sample takes
                // both steps and the waiting one stops after the first.
                co_await records.transitionRecord(id, RecordStatus::awaitingTransfer);
                if (sample.status == RecordStatus::transferring)
                    co_await records.transitionRecord(id, RecordStatus::transferring);
                continue;
            }
            const QString media = canonicalMediaName(alias, video ? u"mp4" : u"jpg", at);
            const QDir folder(records.folder().path());
            std::optional<QString> poster;
            // A video gets its picture as a separate poster file, named after the record's id. The
            // media file itself holds 16 bytes of text, and is closed at the end of this block,
            // before its size is read below.
            if (video) {
                poster = RecordsFolder::posterFileNameFor(id);
                writePicture(folder.filePath(*poster), sample.color);
                QFile file(folder.filePath(media));
                if (file.open(QIODevice::WriteOnly))
                    file.write("not a real video");
            } else {
                writePicture(folder.filePath(media), sample.color);
            }
            const std::optional<qint64> duration = video ? std::optional<qint64>(61'000) : std::nullopt;
            // The files are written before the commit, which takes the size from the disk. The 320
            // by 240 given here are the dimensions writePicture uses, and the poster is absent for
            // a photo.
            co_await records.commitVerifiedRecord(id, at, media, poster,
                                                  QFileInfo(folder.filePath(media)).size(),
                                                  QString(64, QLatin1Char('b')), 320, 240, duration);
            if (sample.status == RecordStatus::missingFile) {
                // The record is first committed with a file that exists. The file is then removed
                // and the store is asked to check, so it finds the loss itself.
                QFile::remove(folder.filePath(media));
                co_await records.checkRecordMediaAvailable(id);
            }
        }
    }

    // Static and given the persistence explicitly, because it runs in the constructor's
    // initialiser list while most members do not exist yet. With false nothing is written, which
    // leaves the preferences as on a first start.
    static bool markWelcome(PersistenceService& persistence, bool completed) {
        if (completed)
            saveWelcomeCompleted(persistence);
        return completed;
    }
};

#pragma once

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
#include <QTemporaryDir>

// The root view's view models over real settings in a temporary folder, a paired-device list kept in
// memory, an empty records store and fake network, record and settings services: what the root view
// needs to load without a running program.
// QML singletons are read once per engine: hand them over (registerForQml) before the engine that
// loads the root reads them.
class FakeShell {
public:
    explicit FakeShell(bool completedWelcome)
        : welcomeCompleted(markWelcome(persistence, completedWelcome)) {
        awaitTask(records.ready());
    }
    ~FakeShell() { records.dispose(); }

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
    }

    // Two computers on the network, one of them paired, a phone that is not, and a second paired
    // computer that is away.
    void addSampleDevices() {
        const Device studio = nearbyDevice(QStringLiteral("Studio Mac"), DeviceType::mac, QChar('a'),
                                           QStringLiteral("192.168.1.23"));
        const Device office = nearbyDevice(QStringLiteral("Office PC"), DeviceType::windows, QChar('b'),
                                           QStringLiteral("192.168.1.40"));
        const Device phone = nearbyDevice(QStringLiteral("Pixel 8"), DeviceType::android, QChar('c'),
                                          QStringLiteral("192.168.1.57"));
        const Device away = nearbyDevice(QStringLiteral("Living Room PC"), DeviceType::windows, QChar('d'),
                                         QStringLiteral("192.168.1.61"));
        Device studioModel = studio;
        studioModel.deviceModel = QStringLiteral("MacBook Pro");
        favorites.save(pairedDevice(studioModel));
        favorites.save(pairedDevice(away));
        services.setNearby({studioModel, office, phone});
    }

    QTemporaryDir dir;
    PersistenceService persistence{PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json"))),
                                   QString(), QString(), LocaleControl{}};
    // Stored before the welcome model reads it.
    const bool welcomeCompleted;
    SettingsNotifier settings{persistence};
    ActiveTheme theme{settings, std::nullopt};
    ErrorSnack errorSnack{nullptr};
    QStringList stored;
    FavoriteDevicesNotifier favorites{FavoriteDevicesStorage{
        [this] { return std::optional(stored); }, [this](const QStringList& texts) { stored = texts; }}};
    FakeDeviceServices services;
    HomeTabNotifier homeTab;
    HomeShellModel homeShell{homeTab, settings, services};
    WebcamTabModel webcamTab{settings, favorites, services};
    DevicesTabModel devicesTab{settings, favorites, services};
    AddDeviceModel addDevice{settings, favorites, services};
    QuickOptionsModel quickOptions{settings};
    WelcomeModel welcome{persistence, settings};
    PairingScreen pairingScreen;
    PairingPageModel pairing{pairingScreen, favorites};
    AboutModel about{QStringLiteral("1.0.0"), [] { return QDate(2026, 12, 18); }};
    RecordsNotifier records{dir.filePath(QStringLiteral("Records")),
                            dir.filePath(QStringLiteral("capture-temp"))};
    FakeRecordServices recordServices;
    TransferProgressNotifier progress;
    RecordsTabModel recordsTab{records,  recordServices, settings,           favorites,
                               progress, homeTab,        DeviceType::windows};
    RecordDialogs recordDialogs;
    FakeSettingsServices settingsServices;
    NetworkLogNotifier log;
    SettingsScreenModel settingsScreen{settings, settingsServices, std::nullopt};
    LanguageModel languages{settings, settingsServices};
    NetworkLogModel networkLog{log, settings, settingsServices,
                               NetworkLogModel::System{.programPath = QStringLiteral("/usr/bin/lumiview"),
                                                       .arguments = {},
                                                       .localeName = [] { return QStringLiteral("en_US"); }}};

private:
    static bool markWelcome(PersistenceService& persistence, bool completed) {
        if (completed)
            saveWelcomeCompleted(persistence);
        return completed;
    }
};

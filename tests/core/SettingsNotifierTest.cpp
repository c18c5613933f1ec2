/*
 * Checks how settings travel between the preferences file and the published record. A persistence
 * service opened over a JSON file feeds readState, which builds a SettingsState; a notifier over
 * the same service writes a key, then updates its state and emits changed. The fixture gives each
 * test a fresh folder, opens services on demand and logs language switches. The file is prepared
 * before a service is opened on it, and the service is kept alive for as long as its notifier is
 * used.
 */
#include "core/SettingsNotifier.h"

#include "core/PreferenceKeys.h"
#include "support/TestSupport.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

namespace Keys = PreferenceKeys;

// Forty lower-case hexadecimal digits, the form that per-device keys accept. The tests derive the
// failing forms from it by changing the case or dropping the last digit.
const QString fingerprint = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

class SettingsNotifierTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Filled by the callbacks that open() hands out, in the order they are called. They hold a
    // pointer to the fixture, so a service must not be used after it.
    QStringList localeCalls;

    QString filePath() const { return dir.filePath(QStringLiteral("preferences.json")); }

    // Replaces the whole file, so a case holds only the keys it names and every other setting
    // falls back to its default. A service that is already open is not told.
    void writeStored(const QByteArray& json) {
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    // A persistence service over the file as it is now.
    std::unique_ptr<PersistenceService> open() {
        // Only these two tags count as supported, compared with exact case. The callbacks are
        // coroutines that reach the fixture through their lambda object, which has to exist while
        // they run; none of them suspends before its co_return.
        LocaleControl locales{
            [](const QString& tag) { return tag == u"de" || tag == u"zh-Hans"; },
            [](QString) -> QCoro::Task<void> { co_return; },
            [this]() -> QCoro::Task<void> {
                localeCalls.append(QStringLiteral("device"));
                co_return;
            },
            [this](QString tag) -> QCoro::Task<void> {
                localeCalls.append(QStringLiteral("given ") + tag);
                co_return;
            },
        };
        return std::make_unique<PersistenceService>(PreferencesStore::open(filePath()), QString(), QString(),
                                                    locales);
    }

    // Parses the file anew at each call, so it shows what is on disk at that moment and not what a
    // service remembers. It returns a value, which rules out ASSERT, so a failed open is recorded
    // and gives an empty object.
    QJsonObject fileContents() const {
        QFile file(filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

TEST_F(SettingsNotifierTest, AnEmptyStoreGivesEveryDefault) {
    // The temporary service lasts to the end of this statement, which is long enough because
    // readState needs it only for the call. No file exists yet, so each value is a default.
    const SettingsState state = SettingsNotifier::readState(*open());
    EXPECT_EQ(state.toString(),
              QStringLiteral(
                  "SettingsState(deviceName: My Device, port: 41291, multicastScan: true, mdnsScan: true, "
                  "multicastGroup: 224.0.0.192, multicastPort: null, fullNetScan: true, scanIpRange: null, "
                  "themeMode: system, primaryColor: null, locale: null, autostart: true, closeToTray: true, "
                  "filePreviews: true, gridView: true, defaultWebcamId: null, highQuality: false, "
                  "limitPreviewTo720p: true, frameRate: auto, previewCodec: h264, fullScreen: false, "
                  "keepLocalCopies: false, previewMirror: true, blockUnpaired: false, hideUnpaired: false, "
                  "hideDeviceTypes: 0)"));
    // The defaults used for absent keys must equal the record's own member defaults; a default
    // changed in one place only would fail here or in the text above.
    EXPECT_EQ(state, SettingsState{});

    // The screens read the same record by field name; unset optional values are absent.
    const auto service = open();
    const QVariantMap values = SettingsNotifier(*service).values();
    EXPECT_EQ(values.value(QStringLiteral("themeMode")), QStringLiteral("system"));
    EXPECT_EQ(values.value(QStringLiteral("port")), 41291);
    // An absent key is how the screens see an unset value. The map does not carry an entry with a
    // null in it.
    EXPECT_FALSE(values.contains(QStringLiteral("primaryColor")));
    EXPECT_FALSE(values.contains(QStringLiteral("multicastPort")));
}

// A value that does not fit is replaced by the default, not moved to the nearest bound: port 65536
// gives 41291, not 65535. For the multicast port the default is no value, so -1 gives none. Names
// of modes, rates and codecs must match exactly, so Dark with a capital reads as system.
TEST_F(SettingsNotifierTest, StoredValuesAreReadWithTheirBounds) {
    const struct {
        QByteArray stored;
        std::function<bool(const SettingsState&)> holds;
        const char* what;
    } cases[] = {
        {R"({"vistaro.port":50000})", [](auto& s) { return s.port == 50000; }, "port in range"},
        {R"({"vistaro.port":0})", [](auto& s) { return s.port == 41291; }, "port 0"},
        {R"({"vistaro.port":65536})", [](auto& s) { return s.port == 41291; }, "port above range"},
        {R"({"vistaro.port":"8080"})", [](auto& s) { return s.port == 41291; }, "port as text"},
        {R"({"vistaro.multicast_port":65535})", [](auto& s) { return s.multicastPort == 65535; },
         "multicast port"},
        {R"({"vistaro.multicast_port":-1})", [](auto& s) { return !s.multicastPort; },
         "multicast port negative"},
        {R"({"vistaro.theme_mode":"dark"})", [](auto& s) { return s.themeMode == ThemeMode::dark; }, "dark"},
        {R"({"vistaro.theme_mode":"Dark"})", [](auto& s) { return s.themeMode == ThemeMode::system; },
         "Dark"},
        {R"({"vistaro.primary_color":4283723386})",
         [](auto& s) {
             // The stored number is 0xFF546E7A, one byte each for alpha, red, green and blue: 255,
             // 84, 110 and 122. It is above the range of a signed 32-bit integer, so it has to be
             // read as a wider one.
             return s.primaryColor && s.primaryColor->alpha() == 255 && s.primaryColor->red() == 84 &&
                    s.primaryColor->green() == 110 && s.primaryColor->blue() == 122;
         },
         "primary colour channels"},
        {R"({"vistaro.locale":"zh-Hans"})", [](auto& s) { return s.locale == QStringLiteral("zh-Hans"); },
         "locale"},
        {R"({"vistaro.locale":"zh-hans"})", [](auto& s) { return !s.locale; }, "locale in other case"},
        {R"({"vistaro.webcam_frame_rate":"fps30"})",
         [](auto& s) { return s.frameRate == WebcamFrameRate::fps30; }, "frame rate"},
        {R"({"vistaro.webcam_frame_rate":"60"})",
         [](auto& s) { return s.frameRate == WebcamFrameRate::automatic; }, "frame rate unknown"},
        {R"({"vistaro.webcam_preview_codec":"vp8"})",
         [](auto& s) { return s.previewCodec == WebcamPreviewCodec::vp8; }, "codec"},
        {R"({"vistaro.webcam_preview_codec":"av1"})",
         [](auto& s) { return s.previewCodec == WebcamPreviewCodec::h264; }, "codec unknown"},
        {R"({"vistaro.alias":"Desk","vistaro.keep_local_copies":true,"vistaro.scan_ip_range":"10.0.0.1-10"})",
         [](auto& s) {
             return s.deviceName == u"Desk" && s.keepLocalCopies && s.scanIpRange == u"10.0.0.1-10";
         },
         "texts and flags"},
        {R"({"vistaro.hide_device_types":24})",
         [](auto& s) {
             // The number is a set of bits, one for each type. 24 is 8 + 16, the two bits of
             // windows and unknown, and the bit of mac is not among them.
             return s.hidesDeviceType(DeviceType::windows) && s.hidesDeviceType(DeviceType::unknown) &&
                    !s.hidesDeviceType(DeviceType::mac);
         },
         "hidden types"},
    };
    for (const auto& item : cases) {
        writeStored(item.stored);
        // A new service for each case, because the file is read when the store is opened.
        const SettingsState state = SettingsNotifier::readState(*open());
        EXPECT_TRUE(item.holds(state)) << item.what << ": " << state.toString().toStdString();
    }
}

// The cases share one notifier and one file and run in order. The removals depend on this: the
// multicast port, colour and scan range are each set first, so that clearing them has a key to
// remove.
TEST_F(SettingsNotifierTest, SettersWriteTheKeyThenPublishTheField) {
    const auto service = open();
    SettingsNotifier notifier(*service);
    // The first case turns port 0 into 41291, which the record already holds, and still expects a
    // change to be announced. A setter therefore publishes even when the value stays the same.
    const struct {
        std::function<void(SettingsNotifier&)> set;
        QString key;
        QJsonValue stored; // Undefined: the key is removed
        std::function<bool(const SettingsState&)> holds;
    } cases[] = {
        {[](auto& n) { n.setPort(0); }, Keys::port, 41291, [](auto& s) { return s.port == 41291; }},
        {[](auto& n) { n.setPort(70000); }, Keys::port, 41291, [](auto& s) { return s.port == 41291; }},
        {[](auto& n) { n.setPort(65535); }, Keys::port, 65535, [](auto& s) { return s.port == 65535; }},
        {[](auto& n) { n.setMulticastPort(5000); }, Keys::multicastPort, 5000,
         [](auto& s) { return s.multicastPort == 5000; }},
        {[](auto& n) { n.setMulticastPort(0); }, Keys::multicastPort, QJsonValue::Undefined,
         [](auto& s) { return !s.multicastPort; }},
        {[](auto& n) {
             // The repeated type counts once, since its bit is set only once: the result is 24,
             // where adding would give 32 or 40.
             n.setHideDeviceTypes({DeviceType::windows, DeviceType::unknown, DeviceType::windows});
         },
         Keys::hideDeviceTypes, 24, [](auto& s) { return s.hideDeviceTypes == 24; }},
        {[](auto& n) { n.setHideDeviceTypes({}); }, Keys::hideDeviceTypes, 0,
         [](auto& s) { return s.hideDeviceTypes == 0; }},
        {[](auto& n) { n.setThemeMode(ThemeMode::light); }, Keys::themeMode, QStringLiteral("light"),
         [](auto& s) { return s.themeMode == ThemeMode::light; }},
        {[](auto& n) { n.setPrimaryColor(QColor::fromRgba(0xff546e7a)); }, Keys::primaryColor, 4283723386LL,
         [](auto& s) { return s.primaryColor == QColor::fromRgba(0xff546e7a); }},
        {[](auto& n) { n.setPrimaryColor(std::nullopt); }, Keys::primaryColor, QJsonValue::Undefined,
         [](auto& s) { return !s.primaryColor; }},
        {[](auto& n) { n.setScanIpRange(QStringLiteral("192.168.1.*")); }, Keys::scanIpRange,
         QStringLiteral("192.168.1.*"), [](auto& s) { return s.scanIpRange == u"192.168.1.*"; }},
        {[](auto& n) { n.setScanIpRange(std::nullopt); }, Keys::scanIpRange, QJsonValue::Undefined,
         [](auto& s) { return !s.scanIpRange; }},
        {[](auto& n) { n.setDefaultWebcamId(QStringLiteral("/dev/video2")); }, Keys::defaultWebcamId,
         QStringLiteral("/dev/video2"), [](auto& s) { return s.defaultWebcamId == u"/dev/video2"; }},
        {[](auto& n) { n.setDeviceName(QString()); }, Keys::alias, QString(),
         [](auto& s) { return s.deviceName.isEmpty(); }},
        {[](auto& n) { n.setMulticastGroup(QStringLiteral("not a group")); }, Keys::multicastGroup,
         QStringLiteral("not a group"), [](auto& s) { return s.multicastGroup == u"not a group"; }},
        {[](auto& n) { n.setCloseToTray(false); }, Keys::closeToTray, false,
         [](auto& s) { return !s.closeToTray; }},
        {[](auto& n) { n.setPreviewMirror(false); }, Keys::previewMirror, false,
         [](auto& s) { return !s.previewMirror; }},
        {[](auto& n) { n.setLimitPreviewTo720p(false); }, Keys::limitPreviewTo720p, false,
         [](auto& s) { return !s.limitPreviewTo720p; }},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.key.toStdString());
        // The key is in the file by the time watchers hear of the change.
        QJsonValue storedAtPublish = QJsonValue::Null;
        // The variable starts as null, which no case expects, so a setter that never emits changed
        // fails the comparison. An absent key reads as undefined instead, and that is how a
        // removal is told from silence.
        const auto connection = QObject::connect(&notifier, &NotifierBase::changed, [&] {
            // The cases name keys without the prefix, but the file holds them with it.
            storedAtPublish = fileContents().value(PreferencesStore::keyPrefix.toString() + item.key);
        });
        item.set(notifier);
        // The handler refers to variables of this pass of the loop, so it must be gone before the
        // next setter emits.
        QObject::disconnect(connection);
        EXPECT_EQ(storedAtPublish, item.stored);
        EXPECT_TRUE(item.holds(notifier.state())) << notifier.state().toString().toStdString();
        // A later start reads the same record.
        EXPECT_EQ(SettingsNotifier::readState(*open()), notifier.state());
    }
}

TEST_F(SettingsNotifierTest, SetLocaleSwitchesTheLanguageBeforeStoring) {
    const auto service = open();
    SettingsNotifier notifier(*service);
    // The setter is a coroutine; awaitTask runs it to its end, so the record and the stored key
    // can be checked right after.
    awaitTask(notifier.setLocale(QStringLiteral("de")));
    EXPECT_EQ(notifier.state().locale, QStringLiteral("de"));
    EXPECT_EQ(service->preferences().getString(Keys::locale), QStringLiteral("de"));
    // No locale means following the device: the key is removed rather than stored empty, and the
    // other callback is used.
    awaitTask(notifier.setLocale(std::nullopt));
    EXPECT_EQ(notifier.state().locale, std::nullopt);
    EXPECT_FALSE(service->preferences().contains(Keys::locale));
    // One switch for each call, in order, and none from opening the service or building the
    // notifier.
    EXPECT_EQ(localeCalls, QStringList({QStringLiteral("given de"), QStringLiteral("device")}));
}

TEST_F(SettingsNotifierTest, AFailedWriteLeavesTheRecordUnpublished) {
    const auto service = open();
    SettingsNotifier notifier(*service);
    QSignalSpy published(&notifier, &NotifierBase::changed);
    // The service is already open and has written nothing, so the path is still free for a folder.
    // The next write then cannot put its file there.
    ASSERT_TRUE(QDir().mkpath(filePath())); // a folder where the file goes
    EXPECT_THROW(notifier.setGridView(false), PreferencesError);
    // Grid view is on by default, so it still being on shows that the failed setter did not touch
    // the record.
    EXPECT_TRUE(notifier.state().gridView);
    EXPECT_EQ(published.count(), 0);
}

TEST_F(SettingsNotifierTest, PerDeviceKeysNeedALowerCaseHexFingerprint) {
    const auto service = open();
    const QString upper = fingerprint.toUpper();
    const QString shortOne = fingerprint.left(39);

    // Without any per-device value the mirror falls back to the global flag, quality to nothing.
    service->preferences().setBool(Keys::previewMirror, false);
    // The global flag was just set to false, against its default of true, so a false mirror here
    // can only come from that flag.
    for (const QString& fp : {fingerprint, upper, shortOne}) {
        EXPECT_FALSE(service->readDevicePreviewMirror(fp));
        EXPECT_EQ(service->readDeviceHighQuality(fp), std::nullopt);
    }

    for (const QString& fp : {fingerprint, upper, shortOne}) {
        // Saving under a fingerprint that does not qualify does nothing and reports nothing, so a
        // caller learns of it only by reading back.
        service->saveDevicePreviewMirror(fp, true);
        service->saveDeviceHighQuality(fp, true);
    }
    EXPECT_TRUE(service->readDevicePreviewMirror(fingerprint));
    EXPECT_EQ(service->readDeviceHighQuality(fingerprint), true);
    // The upper-case form is not folded to lower case. It still sees the global false although the
    // same digits in lower case now hold true.
    EXPECT_FALSE(service->readDevicePreviewMirror(upper));
    EXPECT_EQ(service->readDeviceHighQuality(upper), std::nullopt);

    // Only the qualifying fingerprint got keys of its own.
    QStringList perDevice;
    // QJsonObject lists its keys sorted, which fixes the order expected below: quality before
    // mirror. The underscore at the end of each searched name keeps the match to keys with
    // something after it, which leaves out the global flag.
    for (const QString& key : fileContents().keys()) {
        if (key.contains(u"webcam_preview_mirror_") || key.contains(u"webcam_high_quality_"))
            perDevice.append(key);
    }
    EXPECT_EQ(perDevice, QStringList({QStringLiteral("vistaro.webcam_high_quality_") + fingerprint,
                                      QStringLiteral("vistaro.webcam_preview_mirror_") + fingerprint}));
}

} // namespace

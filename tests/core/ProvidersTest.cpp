/*
 * Checks the providers that a Container resolves for the rest of the program. Some have no value
 * until start-up overrides them and fail by name, others have a default or are derived from
 * another provider. Each test builds its own containers, so values made in one are not seen in the
 * next. Overrides are handed over when the container is built, before the first read.
 */
#include "core/AppArgs.h"
#include "core/AppVersion.h"
#include "core/DeviceInfo.h"
#include "core/PersistenceService.h"
#include "core/SettingsNotifier.h"
#include "core/theme/DynamicPaletteNotifier.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A derived provider fails with the name of the one it depends on: the settings report
// persistenceProvider and the device information reports deviceRawInfoProvider.
TEST(ProvidersTest, ProvidersSetAtStartUpFailWithTheirNamesWhenNotSet) {
    const struct {
        std::function<void(Container&)> read;
        const char* message;
    } cases[] = {
        {[](Container& c) { c.read(persistenceProvider); }, "persistenceProvider not initialized"},
        {[](Container& c) { c.read(deviceRawInfoProvider); }, "deviceRawInfoProvider not initialized"},
        {[](Container& c) { c.read(deviceInfoProvider); }, "deviceRawInfoProvider not initialized"},
        {[](Container& c) { c.read(dynamicPaletteProvider); }, "dynamicPaletteProvider not initialized"},
        {[](Container& c) { c.read(settingsProvider); }, "persistenceProvider not initialized"},
    };
    for (const auto& item : cases) {
        // A new container for each case keeps a failed read from affecting the next one.
        Container container;
        try {
            item.read(container);
            // Reached only if the read did not throw. The explicit try block is there to compare
            // the message as well as the type.
            ADD_FAILURE() << "no failure, expected " << item.message;
        } catch (const ProviderError& error) {
            EXPECT_STREQ(error.what(), item.message);
        }
    }
}

TEST(ProvidersTest, DeviceInfoIsAWindowsHostWithTheRawModel) {
    EXPECT_EQ(thisPlatformDeviceInfo(), (DeviceInfo{DeviceType::windows, QStringLiteral("Linux")}));
    Container container({Container::overrideWith(
        deviceRawInfoProvider,
        std::make_shared<DeviceInfo>(DeviceInfo{DeviceType::mac, QStringLiteral("Other")}))});
    // The type is replaced and the model passes through: mac with Other comes out as windows with
    // Other.
    EXPECT_EQ(container.read(deviceInfoProvider), (DeviceInfo{DeviceType::windows, QStringLiteral("Other")}));
}

TEST(ProvidersTest, ArgumentsAreEmptyUnlessSet) {
    Container empty;
    EXPECT_TRUE(empty.read(argsProvider).isEmpty());
    Container set({Container::overrideWith(argsProvider,
                                           std::make_shared<QStringList>(QStringList{"-v", "/startup"}))});
    EXPECT_EQ(set.read(argsProvider), QStringList({QStringLiteral("-v"), QStringLiteral("/startup")}));
}

TEST(ProvidersTest, TheVersionIsTheBuildsAndMadeOnce) {
    Container container;
    const QString& first = container.read(appVersionProvider);
    const QString& second = container.read(appVersionProvider);
    // Equal addresses show that both reads return one stored object, which two equal strings would
    // not prove.
    EXPECT_EQ(&first, &second);
    // Exactly three numbers are accepted, so a build number after a plus sign would fail the
    // match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(first).hasMatch())
        << first.toStdString();
}

TEST(ProvidersTest, SettingsAreBuiltFromTheStartUpPreferences) {
    QTemporaryDir dir;
    auto store = PreferencesStore::open(dir.filePath(QStringLiteral("p.json")));
    store.setString(QStringLiteral("alias"), QStringLiteral("Desk"));
    // No language tag is supported and the other callbacks are empty; this test only reads
    // settings and never switches the language.
    LocaleControl locales{[](const QString&) { return false; }, {}, {}, {}};
    Container container({Container::overrideWith(
        persistenceProvider, std::make_shared<PersistenceService>(store, QString(), QString(), locales))});
    SettingsNotifier& settings = container.read(settingsProvider);
    EXPECT_EQ(settings.state().deviceName, QStringLiteral("Desk"));
    // Repeated reads must give the same notifier, or a change made through one would be missed by
    // watchers of the other.
    EXPECT_EQ(&settings, &container.read(settingsProvider));
}

} // namespace

/*
 * Tests the list of paired devices from its JSON text up to the published state. Each entry is
 * stored as one JSON string in a string list, and the notifier loads that list when it is built,
 * then writes the new list on a change before it publishes it. MemoryStorage stands in for the
 * disk to count writes or make them fail, and the last test uses a real preferences file. Devices
 * are told apart by their fingerprint, compared with its letter case.
 */
#include "core/PreferencesStore.h"
#include "net/pairing/FavoriteDevicesNotifier.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Entries differ by fingerprint and the alias made from it, so "aa" gives "Peer aa". They share
// id, address and pairId, which shows that none of these serves as the key of the list.
FavoriteDevice entry(const QString& fingerprint,
                     const QString& id = QStringLiteral("0123456789abcdef0123456789abcdef")) {
    FavoriteDevice device;
    device.id = id;
    device.fingerprint = fingerprint;
    device.ip = QStringLiteral("192.168.1.20");
    device.port = 41291;
    device.alias = QStringLiteral("Peer ") + fingerprint;
    device.deviceType = DeviceType::mac;
    device.pairId = QStringLiteral("fedcba9876543210fedcba9876543210");
    return device;
}

struct MemoryStorage {
    // No value means that nothing has been stored yet, which the notifier must take as an empty
    // list.
    std::optional<QStringList> stored;
    int writes = 0;
    bool failWrites = false;
    // Both functions hold `this`, so the object must be declared before the notifier that uses it
    // and must not be moved.
    FavoriteDevicesStorage storage() {
        return {[this] { return stored; },
                [this](const QStringList& texts) {
                    // Thrown before the count and the list are touched, so a failed write leaves
                    // both as they were.
                    if (failWrites)
                        throw std::runtime_error("disk full");
                    ++writes;
                    stored = texts;
                }};
    }
};

QStringList fingerprints(const QList<FavoriteDevice>& devices) {
    QStringList out;
    for (const auto& device : devices)
        out.append(device.fingerprint);
    return out;
}

TEST(FavoriteDeviceTest, StoredFormKeepsKeyOrderAndDecodesWithDefaults) {
    FavoriteDevice device = entry(QStringLiteral("aa"));
    device.editedAlias = QStringLiteral("Kitchen");
    // Compared as exact text, which fixes the key order and that an unset model is written as
    // null, not left out.
    EXPECT_EQ(
        encodeFavoriteDevice(device),
        R"({"id":"0123456789abcdef0123456789abcdef","fingerprint":"aa","ip":"192.168.1.20","port":41291,)"
        R"("alias":"Peer aa","deviceType":"mac","deviceModel":null,"pairId":"fedcba9876543210fedcba9876543210",)"
        R"("allowViewWebcam":true,"allowTakePhotos":true,"allowRecordVideo":true,"allowSelectWebcam":true,)"
        R"("hideDevice":false,"editedAlias":"Kitchen"})");
    EXPECT_EQ(decodeFavoriteDevice(QString::fromUtf8(encodeFavoriteDevice(device))), device);

    // These six keys are the least a stored entry needs. Missing permissions decode as granted,
    // and a missing `hideDevice` as false.
    FavoriteDevice minimal = decodeFavoriteDevice(QStringLiteral(
        R"({"id":"x","fingerprint":"f","ip":"1.2.3.4","port":1,"alias":"A","deviceType":"mac"})"));
    EXPECT_FALSE(minimal.deviceModel);
    EXPECT_FALSE(minimal.pairId);
    EXPECT_FALSE(minimal.editedAlias);
    EXPECT_TRUE(minimal.allowViewWebcam && minimal.allowTakePhotos && minimal.allowRecordVideo &&
                minimal.allowSelectWebcam);
    EXPECT_FALSE(minimal.hideDevice);
    EXPECT_THROW(decodeFavoriteDevice(QStringLiteral(R"({"id":"x","fingerprint":"f"})")), FormatError);
}

TEST(FavoriteDevicesTest, LoadingSkipsAnEntryThatDoesNotDecode) {
    MemoryStorage memory;
    memory.stored = QStringList{QString::fromUtf8(encodeFavoriteDevice(entry(QStringLiteral("aa")))),
                                QStringLiteral("{not json"),
                                QString::fromUtf8(encodeFavoriteDevice(entry(QStringLiteral("bb"))))};
    FavoriteDevicesNotifier store(memory.storage());
    EXPECT_EQ(fingerprints(store.state()), (QStringList{"aa", "bb"}));
    // Loading does not write the shortened list back, so the text that failed to decode stays in
    // the storage.
    EXPECT_EQ(memory.writes, 0);
}

TEST(FavoriteDevicesTest, ActionsWriteThenPublishAndKeepOrder) {
    MemoryStorage memory;
    FavoriteDevicesNotifier store(memory.storage());
    QSignalSpy published(&store, &NotifierBase::changed);
    for (const char* fp : {"A", "B", "C", "D"})
        store.save(entry(QString::fromLatin1(fp)));
    EXPECT_EQ(fingerprints(store.state()), (QStringList{"A", "B", "C", "D"}));

    FavoriteDevice changed = entry(QStringLiteral("B"));
    changed.allowTakePhotos = false;
    store.save(changed);
    EXPECT_EQ(fingerprints(store.state()), (QStringList{"A", "B", "C", "D"})) << "replaced in place";
    store.save(entry(QStringLiteral("b")));
    EXPECT_EQ(store.state().size(), 5) << "letter case makes another device";
    store.remove(QStringLiteral("b"));

    // The target index counts after the entry is taken out. Moving 0 to 2 in A B C D first leaves
    // B C D, then puts A at 2, giving B C A D. Every row starts from the order the row before it
    // left.
    const struct {
        qsizetype from, to;
        QStringList order;
    } moves[] = {{0, 2, {"B", "C", "A", "D"}}, {3, 1, {"B", "D", "C", "A"}}, {1, 1, {"B", "D", "C", "A"}}};
    for (const auto& m : moves) {
        store.move(m.from, m.to);
        EXPECT_EQ(fingerprints(store.state()), m.order);
    }
    // With four entries the last valid target is 3. An index one past the end is refused, not
    // taken as "append".
    EXPECT_THROW(store.move(0, 4), FavoriteDevicesError);

    // A peer heard at the same address writes nothing; a changed port rewrites only that entry's port.
    const int writes = memory.writes;
    store.updateAddress(QStringLiteral("B"), QStringLiteral("Peer B"), QStringLiteral("192.168.1.20"), 41291);
    // An address heard for an unknown fingerprint adds no entry.
    store.updateAddress(QStringLiteral("nobody"), QStringLiteral("x"), QStringLiteral("1.1.1.1"), 1);
    EXPECT_EQ(memory.writes, writes);
    store.updateAddress(QStringLiteral("B"), QStringLiteral("Peer B"), QStringLiteral("192.168.1.20"), 50000);
    EXPECT_EQ(memory.writes, writes + 1);
    EXPECT_EQ(store.findByFingerprint(QStringLiteral("B"))->port, 50000);
    // The refusal saved earlier for this entry survives the change of its port.
    EXPECT_FALSE(store.findByFingerprint(QStringLiteral("B"))->allowTakePhotos);

    store.remove(QStringLiteral("absent"));
    EXPECT_EQ(memory.writes, writes + 2) << "removing an unknown fingerprint still writes";
    EXPECT_EQ(memory.stored->size(), 4);
    // As many signals as writes over the whole run, so the calls that wrote nothing published
    // nothing either.
    EXPECT_EQ(published.size(), memory.writes);
}

TEST(FavoriteDevicesTest, FailedWriteKeepsThePublishedList) {
    MemoryStorage memory;
    FavoriteDevicesNotifier store(memory.storage());
    store.save(entry(QStringLiteral("A")));
    memory.failWrites = true;
    // The storage's exception passes through save() to the caller. As the write comes before the
    // publishing, B does not appear in the state.
    EXPECT_THROW(store.save(entry(QStringLiteral("B"))), std::runtime_error);
    EXPECT_EQ(fingerprints(store.state()), QStringList{"A"});
}

TEST(FavoriteDevicesTest, ListSurvivesInThePreferencesFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("preferences.json"));
    {
        // The inner scope ends the first store and its preferences, so that what is read
        // afterwards can come from the file alone.
        PreferencesStore preferences = PreferencesStore::open(file);
        FavoriteDevicesNotifier store(FavoriteDevicesStorage::inPreferences(preferences));
        store.save(entry(QStringLiteral("A")));
        store.save(entry(QStringLiteral("B")));
        // Makes the order differ from the order of saving, so the check below proves that the
        // order itself is stored.
        store.move(1, 0);
    }
    PreferencesStore reopened = PreferencesStore::open(file);
    FavoriteDevicesNotifier store(FavoriteDevicesStorage::inPreferences(reopened));
    EXPECT_EQ(fingerprints(store.state()), (QStringList{"B", "A"}));
    EXPECT_EQ(reopened.getStringList(QStringLiteral("devices"))->size(), 2);
}

} // namespace

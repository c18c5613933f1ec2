/*
 * Checks a store that keeps typed values in a JSON file under prefixed keys. Opening reads the
 * file, and setters and removals write it back, so the tests compare the raw file, the open store
 * and a second store opened on the same path. Several tests write the file by hand before opening,
 * since a store is given its contents at that point. The last ones cover sealing, files that
 * cannot be parsed and writes that fail.
 */
#include "core/PreferencesStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The folder must exist already, so callers create it first. The bytes reach the disk when the
// QFile is destroyed on return, before the caller opens a store.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Reads the disk without going through a store, so the keys appear with their prefix. Bytes that
// do not parse as an object give an empty one.
QJsonObject readFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

class PreferencesStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The sub folder does not exist at first. Tests that write the file by hand create it, while
    // in the others the store's first write has to.
    QString path() const { return dir.filePath(QStringLiteral("sub/preferences.json")); }
};

TEST_F(PreferencesStoreTest, MissingFileIsAnEmptyStoreAndNothingIsWrittenUntilASetter) {
    PreferencesStore store = PreferencesStore::open(path());
    EXPECT_FALSE(store.contains(QStringLiteral("alias")));
    EXPECT_EQ(store.getString(QStringLiteral("alias")), std::nullopt);
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(PreferencesStoreTest, EveryTypeRoundTripsThroughTheFileWithThePrefix) {
    {
        // This store is gone at the end of the block, so the values checked later can only come
        // from the file.
        PreferencesStore store = PreferencesStore::open(path());
        store.setBool(QStringLiteral("flag"), true);
        store.setInt(QStringLiteral("colour"), 4283723386LL);
        store.setInt(QStringLiteral("big"), 9007199254740993LL); // 2^53 + 1: not exact as a double
        store.setInt(QStringLiteral("negative"), -5);
        store.setString(QStringLiteral("alias"), QStringLiteral("Küche \"1\""));
        store.setStringList(QStringLiteral("devices"), {QStringLiteral("{\"a\":1}"), QStringLiteral("b")});
        store.setStringList(QStringLiteral("empty"), {});
    }
    const QJsonObject raw = readFile(path());
    EXPECT_TRUE(raw.contains(QStringLiteral("vistaro.flag")));
    EXPECT_FALSE(raw.contains(QStringLiteral("flag")));

    // A second store has none of the first one's memory. As a double, the big number would come
    // back as 9007199254740992, one too low.
    PreferencesStore again = PreferencesStore::open(path());
    EXPECT_EQ(again.getBool(QStringLiteral("flag")), true);
    EXPECT_EQ(again.getInt(QStringLiteral("colour")), 4283723386LL);
    EXPECT_EQ(again.getInt(QStringLiteral("big")), 9007199254740993LL);
    EXPECT_EQ(again.getInt(QStringLiteral("negative")), -5);
    EXPECT_EQ(again.getString(QStringLiteral("alias")), QStringLiteral("Küche \"1\""));
    EXPECT_EQ(again.getStringList(QStringLiteral("devices")),
              QStringList({QStringLiteral("{\"a\":1}"), QStringLiteral("b")}));
    // A stored empty list is a value of its own and reads back as a list, not as the nothing that
    // an absent key gives.
    EXPECT_EQ(again.getStringList(QStringLiteral("empty")), QStringList());
}

TEST_F(PreferencesStoreTest, TypedReadsOfAnotherTypeGiveNothing) {
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    // Nothing is converted on reading: the text 7 is no integer, 1.5 is not cut to 1, and one
    // number among the texts makes the whole list unreadable.
    writeFile(path(),
              R"({"vistaro.text":"7","vistaro.fraction":1.5,"vistaro.number":7,"vistaro.mixed":["a",1]})");
    PreferencesStore store = PreferencesStore::open(path());
    EXPECT_EQ(store.getInt(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(store.getBool(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(store.getInt(QStringLiteral("fraction")), std::nullopt);
    EXPECT_EQ(store.getString(QStringLiteral("number")), std::nullopt);
    EXPECT_EQ(store.getStringList(QStringLiteral("mixed")), std::nullopt);
    // The key counts as present although typed reads of it gave nothing, so contains does not tell
    // whether a getter will succeed.
    EXPECT_TRUE(store.contains(QStringLiteral("text")));
}

TEST_F(PreferencesStoreTest, WritesLeaveNoTemporaryFileAndKeepForeignEntries) {
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    writeFile(path(), R"({"other.key":"kept","vistaro.alias":"A"})");
    PreferencesStore store = PreferencesStore::open(path());
    store.setString(QStringLiteral("alias"), QStringLiteral("B"));
    store.remove(QStringLiteral("alias"));
    // Removing a key that was never stored is no error.
    store.remove(QStringLiteral("never-there"));
    // Hidden files are listed too, so a temporary file with a leading dot would also be noticed.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("preferences.json")});
    const QJsonObject raw = readFile(path());
    EXPECT_EQ(raw.value(QStringLiteral("other.key")).toString(), QStringLiteral("kept"));
    EXPECT_FALSE(raw.contains(QStringLiteral("vistaro.alias")));
}

TEST_F(PreferencesStoreTest, AClearedStoreStaysEmptyUntilTheNextStart) {
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    writeFile(path(), R"({"other.key":"kept","vistaro.alias":"A","vistaro.key":"secret"})");
    PreferencesStore store = PreferencesStore::open(path());
    // Only keys with the store's prefix go; the entry of another owner stays in the file, as the
    // key list below shows.
    store.clearAndSeal();
    EXPECT_TRUE(store.sealed());
    EXPECT_FALSE(store.contains(QStringLiteral("alias")));
    // Whatever still runs cannot write a key back.
    EXPECT_THROW(store.setString(QStringLiteral("alias"), QStringLiteral("B")), PreferencesError);
    EXPECT_THROW(store.setBool(QStringLiteral("welcome_completed"), true), PreferencesError);
    const QJsonObject raw = readFile(path());
    EXPECT_EQ(raw.keys(), QStringList{QStringLiteral("other.key")});
    EXPECT_FALSE(PreferencesStore::open(path()).contains(QStringLiteral("key")));
    // The seal belongs to the store object and is not saved, so a new store on the same path can
    // be written again.
    EXPECT_FALSE(PreferencesStore::open(path()).sealed());
}

// An empty file is refused like broken JSON, whereas a missing file opens as an empty store. A
// caller therefore has to tell the two apart by the exception.
TEST_F(PreferencesStoreTest, UnreadableFilesAreRefused) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"broken JSON", "{\"vistaro.alias\": "},
        {"not an object", "[1,2]"},
        {"empty file", ""},
    };
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    for (const auto& item : cases) {
        writeFile(path(), item.bytes);
        EXPECT_THROW(PreferencesStore::open(path()), PreferencesError) << item.name;
    }
}

TEST_F(PreferencesStoreTest, AFailedWriteThrowsAndKeepsThePreviousValue) {
    PreferencesStore store = PreferencesStore::open(path());
    store.setString(QStringLiteral("alias"), QStringLiteral("before"));
    // A folder in place of the file makes the rename fail.
    QFile::remove(path());
    ASSERT_TRUE(QDir().mkpath(path()));
    EXPECT_THROW(store.setString(QStringLiteral("alias"), QStringLiteral("after")), PreferencesError);
    // The file is gone by now, so this value comes from memory: a failed write must leave the
    // store's own copy as it was.
    EXPECT_EQ(store.getString(QStringLiteral("alias")), QStringLiteral("before"));
}

} // namespace

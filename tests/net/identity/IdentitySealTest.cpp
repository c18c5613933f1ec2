#include "net/identity/IdentityError.h"
#include "net/identity/PrivateKeySealer.h"
#include "net/identity/SealingKeyFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

const QString body = QStringLiteral("MIIEowIBAAKCAQEAx0y7cS5vZSBrZXkgYm9keSBmb3IgdGVzdHM=");

class IdentitySeal : public ::testing::Test {
protected:
    QString keyPath() const { return folder.filePath(QStringLiteral("config/Vistaro/identity.key")); }
    PrivateKeySealer sealer() const { return PrivateKeySealer(SealingKeyFile(keyPath()), false); }

    QTemporaryDir folder;
};

mode_t modeOf(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

TEST_F(IdentitySeal, SealedKeyOpensAgainAndNeverShowsTheBody) {
    const QString sealed = sealer().seal(body);
    EXPECT_TRUE(sealed.startsWith(QStringLiteral("sealed:v1:file:"))) << sealed.toStdString();
    EXPECT_FALSE(sealed.contains(body));
    EXPECT_NE(sealer().seal(body), sealed) << "every sealing draws a fresh nonce";
    EXPECT_EQ(sealer().unseal(sealed), body);
}

TEST_F(IdentitySeal, PlainBodyOfAnOlderStoreIsReadAsItIs) {
    EXPECT_EQ(sealer().unseal(body), body);
    EXPECT_FALSE(QFileInfo::exists(keyPath())) << "reading a plain body needs no sealing key";
}

TEST_F(IdentitySeal, AlteredOrForeignSealedValuesAreRefused) {
    const QString sealed = sealer().seal(body);
    const QString prefix = QStringLiteral("sealed:v1:file:");
    QByteArray payload = QByteArray::fromBase64(sealed.mid(prefix.size()).toLatin1());

    const auto withPayload = [&](QByteArray bytes) { return prefix + QString::fromLatin1(bytes.toBase64()); };
    QByteArray flippedCipher = payload;
    flippedCipher[20] = char(flippedCipher[20] ^ 0x01);
    QByteArray flippedTag = payload;
    flippedTag[payload.size() - 1] = char(flippedTag[payload.size() - 1] ^ 0x80);

    struct Case {
        const char* name;
        QString stored;
    };
    const Case cases[] = {
        {"ciphertext altered", withPayload(flippedCipher)},
        {"tag altered", withPayload(flippedTag)},
        {"truncated", withPayload(payload.first(20))},
        {"moved to another key source",
         QString(sealed).replace(QStringLiteral(":file:"), QStringLiteral(":keyring:"))},
        {"unknown source", QString(sealed).replace(QStringLiteral(":file:"), QStringLiteral(":vault:"))},
        {"unknown version", QString(sealed).replace(QStringLiteral(":v1:"), QStringLiteral(":v9:"))},
        {"not base64", prefix + QStringLiteral("*&^%")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sealer().unseal(c.stored), std::nullopt) << c.name;

    // Another user's (or a lost and remade) key file cannot open it either.
    ASSERT_TRUE(QFile::remove(keyPath()));
    EXPECT_EQ(sealer().unseal(sealed), std::nullopt) << "sealing key gone";
    sealer().seal(body);
    EXPECT_EQ(sealer().unseal(sealed), std::nullopt) << "another sealing key";
}

TEST_F(IdentitySeal, KeyFileIsPrivateFromTheStartAndKeptAcrossSealings) {
    sealer().seal(body);
    ASSERT_TRUE(QFileInfo::exists(keyPath()));
    EXPECT_EQ(modeOf(keyPath()), mode_t(0600));
    EXPECT_EQ(modeOf(QFileInfo(keyPath()).absolutePath()), mode_t(0700));
    EXPECT_EQ(QFileInfo(keyPath()).size(), SealingKeyFile::keyLength);
    EXPECT_EQ(QDir(QFileInfo(keyPath()).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file left behind";

    const std::optional<QByteArray> key = SealingKeyFile(keyPath()).read();
    ASSERT_TRUE(key);
    sealer().seal(body);
    EXPECT_EQ(SealingKeyFile(keyPath()).read(), key);
}

TEST_F(IdentitySeal, ConcurrentCreatorsAgreeOnOneKey) {
    std::vector<QByteArray> keys(8);
    std::vector<std::thread> threads;
    for (QByteArray& key : keys)
        threads.emplace_back([&key, path = keyPath()] { key = SealingKeyFile(path).readOrCreate(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const QByteArray& key : keys)
        EXPECT_EQ(key, keys.front());
    EXPECT_EQ(SealingKeyFile(keyPath()).read(), keys.front());
}

TEST_F(IdentitySeal, KeyFileThatHoldsNoKeyIsAnError) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(keyPath()).absolutePath()));
    QFile file(keyPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("short");
    file.close();
    EXPECT_THROW(SealingKeyFile(keyPath()).readOrCreate(), IdentityError);
    EXPECT_THROW(sealer().seal(body), IdentityError);
    EXPECT_EQ(sealer().unseal(QStringLiteral("sealed:v1:file:AAAA")), std::nullopt);
}

} // namespace

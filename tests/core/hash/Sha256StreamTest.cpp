/*
 * Compares the streaming SHA-256 with known digests and with Qt's own hash, for data given in
 * pieces and for data read from a device. One stream serves all piece sizes in turn, so each round
 * also relies on the finish before it having cleared the state.
 */
#include "core/hash/Sha256Stream.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace {

QString reference(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

TEST(Sha256StreamTest, KnownDigests) {
    EXPECT_EQ(sha256Hex(""),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(sha256Hex("abc"),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(Sha256StreamTest, PiecesHashLikeTheWholeAndTheStreamStartsOverAfterFinishing) {
    const QByteArray bytes = randomBytes(1024 * 1024 + 13);
    // SHA-256 works on blocks of 64 bytes, so 63, 64 and 65 end just before, on and just after a
    // block edge.
    const qsizetype pieces[] = {1, 63, 64, 65, 65536, 300000};
    Sha256Stream stream;
    for (const qsizetype piece : pieces) {
        for (qsizetype offset = 0; offset < bytes.size(); offset += piece)
            stream.add(QByteArrayView(bytes).sliced(offset, std::min(piece, bytes.size() - offset)));
        EXPECT_EQ(stream.finishHex(), reference(bytes)) << piece;
    }
    // Nothing was added since the last finish, so this is the digest of no bytes.
    EXPECT_EQ(stream.finishHex(), reference(QByteArray()));
}

TEST(Sha256StreamTest, ReadsADeviceToItsEnd) {
    const QByteArray bytes = randomBytes(3 * 65536 + 5);
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write(bytes), bytes.size());
    // Writing left the position at the end, where a read would find nothing.
    ASSERT_TRUE(file.seek(0));
    Sha256Stream stream;
    EXPECT_TRUE(stream.add(file));
    EXPECT_EQ(stream.finishHex(), reference(bytes));

    // A device that cannot be read is a failure, not the digest of nothing.
    QBuffer closed;
    EXPECT_FALSE(stream.add(closed));
}

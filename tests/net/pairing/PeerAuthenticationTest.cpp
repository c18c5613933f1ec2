/*
 * Checks that comparing two fingerprints of equal length reads the same characters in the same
 * order wherever they differ, and that a match allows no difference but letter case. The first
 * test hands characterDifference() texts that record each index read; the second calls
 * fingerprintMatchesClaim() on plain strings.
 */
#include "net/pairing/PeerAuthentication.h"

#include "core/wire/WireIds.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

const QString fingerprint = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

// A text that notes which of its characters are read.
struct WatchedText {
    QString text;
    // Both texts of one comparison append to the same list, so it holds their reads in the order
    // they really happen.
    QList<qsizetype>* reads;

    qsizetype size() const { return text.size(); }
    QChar operator[](qsizetype i) const {
        reads->append(i);
        return text[i];
    }
};

// The characters a comparison of `claimed` with the stored fingerprint reads, in order.
QList<qsizetype> readsComparingWith(const QString& claimed) {
    QList<qsizetype> reads;
    characterDifference(WatchedText{fingerprint, &reads}, WatchedText{claimed, &reads});
    return reads;
}

TEST(PeerAuthenticationTest, AWrongFingerprintOfTheRightLengthIsReadAsWholeAsTheRightOne) {
    QString wrongFirst = fingerprint;
    wrongFirst[0] = u'f';
    QString wrongLast = fingerprint;
    wrongLast[39] = u'0';
    const QList<qsizetype> right = readsComparingWith(fingerprint);
    // 40 characters from each of two texts make 80 reads. Without this check, a comparison that
    // stopped early every time could still give equal lists below.
    ASSERT_EQ(right.size(), 2 * fingerprint.size());
    EXPECT_EQ(readsComparingWith(wrongFirst), right);
    EXPECT_EQ(readsComparingWith(wrongLast), right);
    EXPECT_EQ(readsComparingWith(QString(40, u'z')), right);
}

TEST(PeerAuthenticationTest, TheClaimMatchesItsFingerprintLetterCaseAsideAndNothingElse) {
    struct Case {
        const char* name;
        QString claimed;
        bool matches;
    };
    const Case cases[] = {
        {"the same", fingerprint, true},
        {"in capitals", fingerprint.toUpper(), true},
        {"first character differs", u'f' + fingerprint.mid(1), false},
        {"last character differs", fingerprint.chopped(1) + u'0', false},
        {"one character short", fingerprint.chopped(1), false},
        {"one character more", fingerprint + u'0', false},
        {"empty", QString(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fingerprintMatchesClaim(fingerprint, c.claimed), c.matches) << c.name;
        // Swapping the arguments tries the short, long and empty texts on the stored side too.
        EXPECT_EQ(fingerprintMatchesClaim(c.claimed, fingerprint), c.matches) << c.name << ", turned round";
    }
}

} // namespace

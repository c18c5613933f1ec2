/*
 * Checks which ICE candidate lines count as host candidates, and how candidates and batches of
 * them are read from JSON and written to it. The line rule is tested directly first; the readers
 * then apply it after their own checks of shape and text, so the expected failure tells which
 * check refused the input. The writer test compares the exact bytes and parses them back.
 */
#include "session/model/IceCandidateDto.h"

#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"
#include "session/model/SessionModelSamples.h"

#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A host candidate line padded with a trailing attribute to exactly `bytes` UTF-8 bytes, with the
// padding made of `pad` (one or two bytes each).
QString candidateOfBytes(qsizetype bytes, QChar pad) {
    // The added "x" starts a new attribute, so the padding becomes its value and leaves the type
    // token before it untouched.
    QString line = samples::hostCandidate + QStringLiteral(" x ");
    const qsizetype padBytes = QString(pad).toUtf8().size();
    // Stops before the pad that would exceed the limit. With a two-byte pad the line may therefore
    // end one byte short, which is why the refused case below appends one more "a" to be over 4096
    // either way.
    while (line.toUtf8().size() + padBytes <= bytes)
        line += pad;
    return line;
}

// Repeats one and the same item, so the accepted batch of 64 also shows that duplicates are not
// refused.
QJsonArray batchOf(int count, const QJsonObject& item = samples::candidate()) {
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(item);
    return list;
}

} // namespace

// Spaces and tabs both separate tokens, also when repeated, and the first "typ" decides: "typ host
// ... typ srflx" is a host line. The match is case-sensitive, "host" must come right after "typ",
// and "candidate:" must be the very start, so a leading space or "a=" is refused. The length limit
// counts UTF-8 bytes: 4096 pass, 4097 do not.
TEST(IceCandidate, HostRuleLooksAtTheFirstTypToken) {
    const struct {
        QString line;
        bool host;
    } cases[]{
        {samples::hostCandidate, true},
        {QStringLiteral("candidate:1 1 udp 1 10.0.0.2 4000 typ host"), true},
        {QStringLiteral("candidate:1 1 udp 1 10.0.0.2 4000 typ host  "), true},
        {QStringLiteral("candidate:1\t1 udp 1 10.0.0.2 4000  typ\thost"), true},
        {QStringLiteral("candidate:1 1 udp 1 10.0.0.2 4000 typ host raddr 0.0.0.0 typ srflx"), true},
        {QStringLiteral("candidate:1 1 udp 1 203.0.113.5 4000 typ srflx raddr 10.0.0.2 rport 4000"), false},
        {QStringLiteral("candidate:1 1 udp 1 203.0.113.5 4000 typ relay"), false},
        {QStringLiteral("candidate:1 1 udp 1 host 4000 typ srflx"), false},
        {QStringLiteral("candidate:1 1 udp 1 10.0.0.2 4000 host typ"), false},
        {QStringLiteral("candidate:1 1 udp 1 10.0.0.2 4000 TYP HOST"), false},
        {QStringLiteral("candidate:1 1 udp 1 10.0.0.2 4000 typ Host"), false},
        {QStringLiteral("candidate:1 1 udp 1 10.0.0.2 4000 typhost"), false},
        {QStringLiteral("1 1 udp 1 10.0.0.2 4000 typ host"), false},
        {QStringLiteral("a=candidate:1 1 udp 1 10.0.0.2 4000 typ host"), false},
        {QStringLiteral(" candidate:1 1 udp 1 10.0.0.2 4000 typ host"), false},
        {QString(), false},
        {candidateOfBytes(4096, QLatin1Char('a')), true},
        {candidateOfBytes(4097, QLatin1Char('a')), false},
        {candidateOfBytes(4096, QChar(0xe9)), true},
        {candidateOfBytes(4097, QChar(0xe9)) + QLatin1Char('a'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isHostCandidate(c.line), c.host)
            << qPrintable(c.line.left(100)) << " (" << c.line.toUtf8().size() << " bytes)";

    // For a host line the mid and index are handed through unchanged; for other lines the result
    // is empty, whatever mid or index came with it.
    EXPECT_EQ(hostIceCandidate(samples::hostCandidate, QStringLiteral("0"), 0),
              (IceCandidateDto{samples::hostCandidate, QStringLiteral("0"), 0}));
    EXPECT_EQ(hostIceCandidate(QString(), std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(
        hostIceCandidate(QStringLiteral("candidate:1 1 udp 1 203.0.113.5 4000 typ srflx"), std::nullopt, 0),
        std::nullopt);
}

// The reader is stricter about text than the host rule: a tab separates tokens there, but here it
// is refused as invalid text before the rule is applied. An optional field may be missing, yet a
// null in its place is refused.
TEST(IceCandidate, ReaderAcceptsAndRefuses) {
    const struct {
        const char* name;
        std::function<void(QJsonObject&)> change;
        std::string failure;
    } cases[]{
        {"as listed", [](QJsonObject&) {}, ""},
        {"only the line",
         [](QJsonObject& o) {
             // Only the line is required; the mid and the index may both be absent.
             o.remove(u"sdpMid");
             o.remove(u"sdpMLineIndex");
         },
         ""},
        {"unknown key", [](QJsonObject& o) { o["usernameFragment"] = "abc"; }, "Invalid object shape"},
        {"no line", [](QJsonObject& o) { o.remove(u"candidate"); }, "Invalid object shape"},
        {"line not a text", [](QJsonObject& o) { o["candidate"] = 1; }, "Invalid bounded text"},
        {"empty line", [](QJsonObject& o) { o["candidate"] = ""; }, "Invalid bounded text"},
        {"line with a tab", [](QJsonObject& o) { o["candidate"] = samples::hostCandidate + "\tx"; },
         "Invalid bounded text"},
        {"line with a line feed", [](QJsonObject& o) { o["candidate"] = samples::hostCandidate + "\nx"; },
         "Invalid bounded text"},
        {"line of 4097 characters",
         [](QJsonObject& o) { o["candidate"] = candidateOfBytes(4096, QLatin1Char('a')) + QLatin1Char('a'); },
         "Invalid bounded text"},
        {"line of 4096 characters but more bytes",
         [](QJsonObject& o) {
             // The helper's line has fewer than 4096 characters, because each "é" takes two bytes.
             // Filling it up to exactly 4096 characters passes the reader's limit on characters,
             // but n added characters bring 2n more bytes, so the host rule refuses the line and
             // the failure is "Non-host ICE candidate".
             QString line = candidateOfBytes(4096, QChar(0xe9));
             o["candidate"] = line + QString(4096 - line.size(), QChar(0xe9));
         },
         "Non-host ICE candidate"},
        {"server reflexive",
         [](QJsonObject& o) { o["candidate"] = "candidate:1 1 udp 1 203.0.113.5 4000 typ srflx"; },
         "Non-host ICE candidate"},
        {"empty sdpMid", [](QJsonObject& o) { o["sdpMid"] = ""; }, ""},
        {"sdpMid of 64", [](QJsonObject& o) { o["sdpMid"] = QString(64, QLatin1Char('m')); }, ""},
        {"sdpMid of 65", [](QJsonObject& o) { o["sdpMid"] = QString(65, QLatin1Char('m')); },
         "Invalid bounded text"},
        {"null sdpMid", [](QJsonObject& o) { o["sdpMid"] = QJsonValue(); }, "Invalid bounded text"},
        {"sdpMid with a tab", [](QJsonObject& o) { o["sdpMid"] = "0\t"; }, "Invalid bounded text"},
        // A lone surrogate is no Unicode text: it has no UTF-8 form to hand on or write back.
        {"sdpMid of a lone surrogate", [](QJsonObject& o) { o["sdpMid"] = QString(QChar(0xd800)); },
         "Invalid bounded text"},
        {"line with a lone surrogate",
         [](QJsonObject& o) { o["candidate"] = samples::hostCandidate + QChar(0xdc00); },
         "Invalid bounded text"},
        {"index 16", [](QJsonObject& o) { o["sdpMLineIndex"] = 16; }, ""},
        {"index 17", [](QJsonObject& o) { o["sdpMLineIndex"] = 17; }, "Integer outside bounds"},
        {"index -1", [](QJsonObject& o) { o["sdpMLineIndex"] = -1; }, "Integer outside bounds"},
        {"index as text", [](QJsonObject& o) { o["sdpMLineIndex"] = "0"; }, "Invalid integer"},
        {"null index", [](QJsonObject& o) { o["sdpMLineIndex"] = QJsonValue(); }, "Invalid integer"},
    };
    for (const auto& c : cases) {
        // A fresh sample for each case, so that removed or changed fields do not leak into the
        // next.
        QJsonObject object = samples::candidate();
        c.change(object);
        EXPECT_EQ(samples::failureOf([&] { parseIceCandidate(object); }), c.failure) << c.name;
    }
}

// One candidate that is not a host candidate refuses the whole batch rather than being skipped,
// and the list must be wrapped in an object with no other key.
TEST(IceCandidate, BatchHoldsAtMost64) {
    const struct {
        const char* name;
        // Holds any JSON value, since one case passes a bare list instead of an object.
        QJsonValue batch;
        std::string failure;
    } cases[]{
        {"empty", QJsonObject{{"candidates", QJsonArray()}}, ""},
        {"64", QJsonObject{{"candidates", batchOf(64)}}, ""},
        {"65", QJsonObject{{"candidates", batchOf(65)}}, "Invalid ICE batch"},
        {"not a list", QJsonObject{{"candidates", samples::candidate()}}, "Invalid ICE batch"},
        {"one server reflexive",
         QJsonObject{{"candidates",
                      QJsonArray{samples::candidate(), samples::candidate(QStringLiteral(
                                                           "candidate:2 1 udp 1 203.0.113.5 9 typ srflx"))}}},
         "Non-host ICE candidate"},
        {"unknown key", QJsonObject{{"candidates", QJsonArray()}, {"more", true}}, "Invalid object shape"},
        {"a bare list", batchOf(1), "Invalid object"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(samples::failureOf([&] { parseIceCandidateBatch(c.batch); }), c.failure) << c.name;
}

TEST(IceCandidate, WriterLeavesOutAbsentFieldsAndReadsBack) {
    // The entries tell empty and zero from absent: an empty mid and an index of 0 are values and
    // must be written, while std::nullopt leaves the key out. The index 16 is the highest the
    // reader accepts.
    const QList<IceCandidateDto> batch{
        {samples::hostCandidate, QStringLiteral("video0"), 16},
        {samples::hostCandidate, QString(), std::nullopt},
        {samples::hostCandidate, std::nullopt, 0},
    };
    const QByteArray json = iceCandidateBatchJson(batch);
    // Quoted by the writer's own helper, so the comparison below is about keys, order and
    // separators and not about how the line is escaped.
    const QByteArray line = JsonWriter::quoted(samples::hostCandidate);
    EXPECT_EQ(json, "{\"candidates\":[{\"candidate\":" + line +
                        ",\"sdpMid\":\"video0\",\"sdpMLineIndex\":16}," + "{\"candidate\":" + line +
                        ",\"sdpMid\":\"\"},{\"candidate\":" + line + ",\"sdpMLineIndex\":0}]}");
    // The mid given as QString() comes back as an empty text; Qt treats a null and an empty
    // QString as equal, so the batches still match.
    EXPECT_EQ(parseIceCandidateBatch(readJsonValue(json)), batch);
}

/*
 * Checks the functions that read received JSON and text into typed values, along with the ones
 * that write such values back. The parse functions mostly report bad input by throwing a
 * FormatError with a fixed message, so many tests are tables of an input and the message expected,
 * where an empty message means that the read succeeds. The helper json decodes a literal, the
 * reader under test takes the result, and failureOf turns a throw into text to compare.
 * parseIsoDateTime and the syntax checks answer with an empty optional or false instead.
 */
#include "core/wire/ApiError.h"
#include "core/wire/StrictJson.h"
#include "core/wire/UtcTimestamp.h"
#include "core/wire/WireIds.h"

#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The message of the format error that `read` throws, or "" when it passes.
std::string failureOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const FormatError& error) {
        // Only a FormatError is turned into text; another exception passes through and fails the
        // test.
        return error.what();
    }
    return "";
}

QJsonValue json(const char* text) {
    const QJsonValue value = decodeJson(QByteArray(text));
    // An EXPECT, because gtest's ASSERT macros need a function that returns void. A literal that
    // does not decode is reported here, and the reader still runs on the undefined value.
    EXPECT_FALSE(value.isUndefined()) << text;
    return value;
}

} // namespace

TEST(WireReaders, ObjectShape) {
    struct Case {
        const char* json;
        std::initializer_list<QStringView> required;
        std::initializer_list<QStringView> optional;
        std::string failure;
    };
    // Each required key must be there, and no key may be outside the two lists: "b" is refused in
    // the third row and accepted in the fourth, where it is optional. Only names are looked at, so
    // null counts as present, and letter case matters.
    const Case cases[] = {
        {"{}", {}, {}, ""},
        {"{}", {u"a"}, {}, "Invalid object shape"},
        {R"({"a":1,"b":2})", {u"a"}, {}, "Invalid object shape"},
        {R"({"a":1,"b":null})", {u"a"}, {u"b"}, ""},
        {R"({"A":1})", {u"a"}, {}, "Invalid object shape"},
        {"[]", {}, {}, "Invalid object"},
        {"null", {}, {}, "Invalid object"},
        {R"("{}")", {}, {}, "Invalid object"},
    };
    // The last three rows fail in parseJsonObject, before the shape is checked; a string that
    // contains "{}" is not an object.
    for (const Case& c : cases)
        EXPECT_EQ(failureOf([&] { checkObjectShape(parseJsonObject(json(c.json)), c.required, c.optional); }),
                  c.failure)
            << c.json;
}

TEST(WireReaders, BoundedIntegers) {
    struct Case {
        const char* json;
        qint64 min, max;
        std::optional<qint64> value;
        std::string failure;
    };
    // As a double this rounds up to 9223372036854775808, so a bounds check in floating point alone
    // would let that number pass as in range.
    const qint64 big = std::numeric_limits<qint64>::max();
    // The value counts, not its spelling: 1.0 and 1e2 are integers, 1.5 is not. Both bounds are
    // inclusive, as 4294967296 with itself as maximum shows. A wrong type or a fraction gives
    // "Invalid integer", a whole number out of range "Integer outside bounds".
    const Case cases[] = {
        {"1.0", 1, 1, 1, ""},
        {"10", 0, 100, 10, ""},
        {"1.5", 1, 2, {}, "Invalid integer"},
        {"0", 1, 640, {}, "Integer outside bounds"},
        {R"("5")", 0, 10, {}, "Invalid integer"},
        {"true", 0, 10, {}, "Invalid integer"},
        {"null", 0, 10, {}, "Invalid integer"},
        {"4294967296", 1, 4294967296, 4294967296, ""},
        {"9223372036854775807", 0, big, big, ""},
        {"-9223372036854775808", std::numeric_limits<qint64>::min(), 0, std::numeric_limits<qint64>::min(),
         ""},
        // Never cast: beyond the 64-bit range, or not finite at all.
        {"1e300", 0, big, {}, "Integer outside bounds"},
        {"-1e300", std::numeric_limits<qint64>::min(), big, {}, "Integer outside bounds"},
        {"9223372036854775808", 0, big, {}, "Integer outside bounds"},
        {"1e2", 0, 1000, 100, ""},
    };
    for (const Case& c : cases) {
        // Stays empty when the reader throws, which is what the refused rows expect.
        std::optional<qint64> read;
        EXPECT_EQ(failureOf([&] { read = parseBoundedInt(json(c.json), c.min, c.max); }), c.failure)
            << c.json;
        EXPECT_EQ(read, c.value) << c.json;
    }
    // Qt's decoder refuses 1e400 itself; a value built in memory may still be infinite.
    EXPECT_EQ(failureOf([] { parseBoundedInt(QJsonValue(std::numeric_limits<double>::infinity()), 0, 1); }),
              "Invalid integer");
    EXPECT_TRUE(decodeJson("1e400").isUndefined());
}

TEST(WireReaders, UtcTimestampsRoundTripOnlyCanonicalTexts) {
    struct Case {
        QString text;
        std::string failure;
    };
    // One instant has one accepted text. The fraction has three digits, or six when the last three
    // are not all zero, so .000001 passes and .000000 does not. The Z is a capital, and a year
    // above 9999 takes a plus and six digits, a form refused for 2025. The year 999999 would need
    // about 3.1e19 microseconds, more than a signed 64-bit count holds.
    const Case cases[] = {
        {"2025-03-07T09:05:00.000Z", ""},
        {"2025-03-07T09:05:00.000001Z", ""},
        {"2024-02-29T23:59:59.999Z", ""},
        {"1969-12-31T23:59:59.999999Z", ""},
        {"-0001-01-01T00:00:00.000Z", ""},
        {"+010000-01-01T00:00:00.000Z", ""},
        {"2025-03-07T09:05:00Z", "Invalid UTC timestamp"},
        {"2025-03-07T09:05:00.000000Z", "Invalid UTC timestamp"},
        {"2025-03-07T09:05:00.0Z", "Invalid UTC timestamp"},
        {"2025-03-07T09:05:00.000+00:00", "Invalid UTC timestamp"},
        {"2025-03-07T09:05:00.000", "Invalid UTC timestamp"},
        {"2025-03-07T09:05:00.000z", "Invalid UTC timestamp"},
        {"2025-02-29T09:05:00.000Z", "Invalid UTC timestamp"},
        {"+002025-03-07T09:05:00.000Z", "Invalid UTC timestamp"},
        {"2025-03-07T24:00:00.000Z", "Invalid UTC timestamp"},
        {"+999999-12-31T23:59:59.999Z", "Invalid UTC timestamp"},
        {" 2025-03-07T09:05:00.000Z", "Invalid UTC timestamp"},
    };
    for (const Case& c : cases) {
        std::string failure = failureOf([&] {
            const Instant instant = parseUtcTimestamp(c.text);
            // Reached only by texts that parse; they must come back unchanged. For the others the
            // throw leaves the lambda first.
            EXPECT_EQ(formatUtcTimestamp(instant), c.text);
        });
        EXPECT_EQ(failure, c.failure) << c.text.toStdString();
    }
    // A value that is not a string has its own message, different from that of a malformed text.
    EXPECT_EQ(failureOf([] { parseUtcTimestamp(QJsonValue(1700000000000.0)); }), "Invalid timestamp");
    EXPECT_EQ(formatUtcTimestamp(Instant::fromMicroseconds(1'704'447'000'123'456)),
              "2024-01-05T09:30:00.123456Z");
}

TEST(WireReaders, IsoDateTimesWithZoneAreUtcAndWithoutAreLocal) {
    // 10:30 at an offset of one hour is 09:30 UTC, and the fraction .5 is written out as .500.
    const auto withOffset = parseIsoDateTime(u"2024-01-05T10:30:00.5+01:00");
    ASSERT_TRUE(withOffset);
    EXPECT_TRUE(withOffset->isUtc());
    EXPECT_EQ(formatUtcTimestamp(*withOffset), "2024-01-05T09:30:00.500Z");
    // A space may stand in for the T, and the seconds may be left out. The time itself is not
    // compared, since its UTC value depends on the time zone of the machine.
    const auto local = parseIsoDateTime(u"2024-01-05 09:30");
    ASSERT_TRUE(local);
    EXPECT_FALSE(local->isUtc());
    EXPECT_FALSE(parseIsoDateTime(u"yesterday"));
}

TEST(WireReaders, TimesInTheWrittenFormReadAsEveryOtherForm) {
    struct Case {
        const char16_t* text;
        const char* utc; // nullptr: not a time
    };
    // This reader is more lenient than parseUtcTimestamp: a small z, five fraction digits or a
    // plus before a four-digit year are accepted, and formatting brings them to the canonical
    // form, .12345 becoming .123450. Impossible dates and times are still refused.
    const Case cases[] = {
        {u"2024-01-05T09:30:00.000Z", "2024-01-05T09:30:00.000Z"},
        {u"2024-01-05T09:30:00.123456Z", "2024-01-05T09:30:00.123456Z"},
        {u"2024-02-29T23:59:59.999Z", "2024-02-29T23:59:59.999Z"},
        {u"1969-12-31T23:59:59.001Z", "1969-12-31T23:59:59.001Z"},
        {u"2023-02-29T00:00:00.000Z", nullptr},
        {u"2024-13-01T00:00:00.000Z", nullptr},
        {u"2024-01-05T24:00:00.000Z", nullptr},
        {u"2024-01-05T09:60:00.000Z", nullptr},
        {u"2024-01-05T09:30:00.00xZ", nullptr},
        // Near the written form but not it: the general reading decides.
        {u"2024-01-05T09:30:00.000z", "2024-01-05T09:30:00.000Z"},
        {u"2024-01-05T09:30:00.12345Z", "2024-01-05T09:30:00.123450Z"},
        {u"+2024-01-05T09:30:00.000Z", "2024-01-05T09:30:00.000Z"},
    };
    for (const Case& c : cases) {
        const std::optional<Instant> time = parseIsoDateTime(QStringView(c.text));
        // An ASSERT, because the lines below dereference the optional.
        ASSERT_EQ(time.has_value(), c.utc != nullptr) << QString::fromUtf16(c.text).toStdString();
        if (c.utc) {
            EXPECT_TRUE(time->isUtc());
            EXPECT_EQ(formatUtcTimestamp(*time), QString::fromLatin1(c.utc));
        }
    }
}

TEST(WireReaders, IdentifiersAndTokens) {
    // An opaque ID is exactly 32 lowercase hexadecimal digits, so upper case, 31 and 33 characters
    // all fail.
    const QString hex32 = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(isOpaqueId(hex32));
    EXPECT_FALSE(isOpaqueId(hex32.toUpper()));
    EXPECT_FALSE(isOpaqueId(hex32.left(31)));
    EXPECT_FALSE(isOpaqueId(hex32 + "0"));
    // In many regex dialects a closing $ also matches before a final newline, so this catches a
    // pattern that is not anchored at the very end.
    EXPECT_FALSE(isOpaqueId(hex32 + "\n"));
    EXPECT_EQ(failureOf([] { parseOpaqueId(QJsonValue()); }), "Invalid opaque ID");
    EXPECT_EQ(failureOf([] { parseOpaqueId(QJsonValue(12)); }), "Invalid opaque ID");

    struct Case {
        QString token;
        bool valid;
    };
    // A token has 43 to 86 characters from the base64url alphabet. The rows with "=", "+", "/" and
    // "é" have a valid length of 43 and fail on that one character alone.
    const Case tokens[] = {
        {QString(42, 'a'), false},       {QString(43, 'a'), true},        {QString(86, 'Z'), true},
        {QString(87, 'a'), false},       {QString(42, 'a') + "=", false}, {QString(42, 'a') + "+", false},
        {QString(42, 'a') + "/", false}, {QString(41, '0') + "-_", true}, {QString(42, 'a') + "é", false},
    };
    for (const Case& c : tokens) {
        EXPECT_EQ(isUploadTokenSyntax(c.token), c.valid) << c.token.toStdString();
        EXPECT_EQ(failureOf([&] { parseUploadToken(c.token); }), c.valid ? "" : "Invalid token");
    }

    // Generated values differ from call to call, so the format is checked on many of them. 43
    // characters is what 32 bytes take in base64url without padding: 256 bits at 6 per character,
    // rounded up.
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(isOpaqueId(newOpaqueId()));
        const QString token = newSecretToken();
        EXPECT_EQ(token.size(), 43);
        EXPECT_TRUE(isUploadTokenSyntax(token));
    }
    EXPECT_NE(newOpaqueId(), newOpaqueId());
    // The well-known SHA-256 test value for "abc", in lowercase hexadecimal.
    EXPECT_EQ(hashToken(u"abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(artifactKey(u"s", u"a"), "s:a");
}

TEST(WireReaders, DigestsAndStableCodes) {
    // A digest is 64 hexadecimal digits, in lower case only.
    EXPECT_EQ(failureOf([] { parseSha256Digest(QString(64, 'a')); }), "");
    EXPECT_EQ(failureOf([] { parseSha256Digest(QString(64, 'A')); }), "Invalid digest");
    EXPECT_EQ(failureOf([] { parseSha256Digest(QString(63, 'a')); }), "Invalid digest");
    EXPECT_EQ(failureOf([] { parseStableErrorCode(QStringLiteral("session-not-ready")); }), "");
    EXPECT_EQ(failureOf([] { parseStableErrorCode(QStringLiteral("rate-limited")); }), "");
    EXPECT_EQ(failureOf([] { parseStableErrorCode(QStringLiteral("SESSION-NOT-READY")); }),
              "Invalid stable error");
    // Well formed but not a known code: the reader accepts only codes it knows, not whatever has
    // the right shape.
    EXPECT_EQ(failureOf([] { parseStableErrorCode(QStringLiteral("out-of-cheese")); }),
              "Invalid stable error");
    EXPECT_EQ(failureOf([] { parseStableErrorCode(QJsonValue()); }), "Invalid stable error");
    // The number 1 does not pass for true.
    EXPECT_EQ(failureOf([] { parseBoolean(QJsonValue(1)); }), "Invalid boolean");
}

TEST(WireReaders, PeerErrorRepliesMapToStableCodes) {
    struct Case {
        std::optional<int> status;
        const char* body;
        int expectedStatus;
        QString code;
    };
    // A known code is kept along with the reply's status, or with 409 when there is none. With an
    // unknown code, or a body that is not an object, the status is dropped too: 500 becomes 409
    // with session-not-ready.
    const Case cases[] = {
        {403, R"({"message":"x","code":"take-photos-not-allowed"})", 403, "take-photos-not-allowed"},
        {{}, R"({"code":"webcam-busy"})", 409, "webcam-busy"},
        {500, R"({"code":"something-else"})", 409, "session-not-ready"},
        {500, R"(["webcam-busy"])", 409, "session-not-ready"},
    };
    for (const Case& c : cases) {
        const ApiError error = apiErrorFromPeerReply(c.status, json(c.body));
        EXPECT_EQ(error.status(), c.expectedStatus) << c.body;
        EXPECT_EQ(error.code(), c.code) << c.body;
    }
}

TEST(WireReaders, CanonicalTextSortsKeysAtEveryDepth) {
    // Sorting reaches objects inside arrays, while array elements keep their order and null
    // members stay.
    EXPECT_EQ(canonicalJsonText(json(R"({"b":{"y":1,"x":[{"q":true,"p":null}]},"a":"t"})")),
              R"({"a":"t","b":{"x":[{"p":null,"q":true}],"y":1}})");
}

TEST(WireReaders, JsonTextsReadToOneValueOrAFormatError) {
    struct Case {
        const char* text;
        const char* asValue;  // readJsonValue's failure, "" when it reads
        const char* asObject; // readJsonObject's failure, "" when it reads
    };
    // The scalar and array rows are valid JSON, so only the object reader refuses them, with its
    // own message. Broken text gives both readers the same failure.
    const Case cases[] = {
        {R"({"a":1})", "", ""},
        {R"( ["a"] )", "", "not a JSON object"},
        {R"("text")", "", "not a JSON object"},
        {"-2.5", "", "not a JSON object"},
        {"null", "", "not a JSON object"},
        {"", "not valid JSON at offset 0: illegal value", "not valid JSON at offset 0: illegal value"},
        {R"({"a":)", "not valid JSON", "not valid JSON"},
        {"1 2", "not valid JSON", "not valid JSON"},
        {R"({"a":1}])", "not valid JSON", "not valid JSON"},
    };
    for (const Case& c : cases) {
        const QByteArray text(c.text);
        // The table holds only the start of a message, as the rest depends on where parsing
        // stopped. Each text starts with the empty string, so the next line checks separately that
        // a failure occurs exactly where one is expected.
        EXPECT_TRUE(failureOf([&] { readJsonValue(text); }).starts_with(c.asValue)) << c.text;
        EXPECT_EQ(failureOf([&] { readJsonValue(text); }).empty(), *c.asValue == 0) << c.text;
        EXPECT_TRUE(failureOf([&] { readJsonObject(text); }).starts_with(c.asObject)) << c.text;
        EXPECT_EQ(failureOf([&] { readJsonObject(text); }).empty(), *c.asObject == 0) << c.text;
        // A caller's own words replace both failures.
        if (*c.asObject) {
            EXPECT_EQ(failureOf([&] { readJsonObject(text, "reply is not a JSON object"); }),
                      "reply is not a JSON object")
                << c.text;
        }
    }
    EXPECT_EQ(readJsonValue("\"text\""), QJsonValue(QStringLiteral("text")));
    EXPECT_EQ(readJsonObject(R"({"a":[true]})").value(u"a"), QJsonValue(QJsonArray{true}));
    // The offset points into the text itself, not into the wrapping that reads scalars.
    EXPECT_EQ(failureOf([] { readJsonValue("[1,x]"); }), "not valid JSON at offset 3: illegal number");
}

TEST(WireReaders, JsonTextOfAnyValueInQtsForms) {
    EXPECT_EQ(jsonText(QJsonValue(QStringLiteral("a\"b"))), R"("a\"b")");
    EXPECT_EQ(jsonText(QJsonValue(5)), "5");
    // A scalar has nothing to indent and gets no final newline, unlike the indented object at the
    // end.
    EXPECT_EQ(jsonText(QJsonValue(QJsonValue::Null), QJsonDocument::Indented), "null");
    EXPECT_EQ(jsonText(QJsonArray{1, QStringLiteral("x")}), R"([1,"x"])");
    // QJsonObject keeps its keys sorted, so the order of the source text is lost here.
    EXPECT_EQ(jsonText(json(R"({"b":1,"a":{"c":[]}})")), R"({"a":{"c":[]},"b":1})");
    EXPECT_EQ(jsonText(json(R"({"a":1})"), QJsonDocument::Indented), "{\n    \"a\": 1\n}\n");
}

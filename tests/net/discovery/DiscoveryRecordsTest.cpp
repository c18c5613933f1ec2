/*
 * Checks how a peer's JSON registration becomes a RegisterDto, how that is written out again, and
 * how it turns into a Device. Reading is lenient about the optional fields, which end up empty or
 * unknown, and strict about alias, fingerprint and version, where FormatError is expected. Names
 * from a peer are cleaned and shortened on the way in, while a bad fingerprint is refused. The
 * port's range matters later, when deviceFromRegisterDto chooses between the announced port and
 * the given one.
 */
#include "net/discovery/Device.h"
#include "net/discovery/RegisterDto.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QJsonObject object(const char* json) {
    // Text that does not parse gives an empty object rather than an error, so a typo in a test's
    // JSON shows up as missing fields.
    return QJsonDocument::fromJson(json).object();
}

TEST(RegisterDtoTest, EncodesAllKeysInOrderWithNulls) {
    RegisterDto own{
        QStringLiteral("Desk"), QStringLiteral("Linux"), DeviceType::windows, QStringLiteral("ab12"), 41291,
        protocolVersion};
    EXPECT_EQ(
        own.toJson(),
        R"({"alias":"Desk","deviceModel":"Linux","deviceType":"windows","fingerprint":"ab12","port":41291,"version":"V10"})");
    RegisterDto bare{QStringLiteral("A"), std::nullopt, std::nullopt,
                     QStringLiteral("f"), std::nullopt, protocolVersion};
    // Empty optionals are written as explicit nulls, so the set of keys stays the same whatever
    // the device knows about itself.
    EXPECT_EQ(
        bare.toJson(),
        R"({"alias":"A","deviceModel":null,"deviceType":null,"fingerprint":"f","port":null,"version":"V10"})");
    EXPECT_EQ(RegisterDto::fromJson(QJsonDocument::fromJson(own.toJson()).object()), own);
}

TEST(RegisterDtoTest, DecodesLeniently) {
    RegisterDto minimal =
        RegisterDto::fromJson(object(R"({"alias":"A","fingerprint":"f","version":"V10","extra":1})"));
    EXPECT_FALSE(minimal.deviceModel);
    EXPECT_FALSE(minimal.deviceType);
    EXPECT_FALSE(minimal.port);

    // A type that is present but not recognised reads as unknown, unlike an absent one, which
    // stays empty above. The match is case-sensitive: "Windows" is not "windows".
    for (const char* type : {R"("linux")", R"("Windows")", "7"}) {
        const QByteArray json =
            QByteArray(R"({"alias":"A","fingerprint":"f","version":"V10","deviceType":)") + type + "}";
        EXPECT_EQ(RegisterDto::fromJson(QJsonDocument::fromJson(json).object()).deviceType,
                  DeviceType::unknown)
            << type;
    }
    for (const char* json :
         {R"({"alias":"A","fingerprint":"f"})", R"({"alias":null,"fingerprint":"f","version":"V10"})",
          R"({"alias":"A","version":"V10"})"})
        EXPECT_THROW(RegisterDto::fromJson(object(json)), FormatError) << json;
}

// A port is a number that an integer can hold; any other number reads as no port (the hello route
// then answers that the sender's port is invalid), never as an integer made up from it.
TEST(RegisterDtoTest, APortBeyondAnyIntegerReadsAsNone) {
    // The limit is what qint64 holds, about 9.22e18, so 9.3e18 already reads as none. A whole
    // number written as 41291.0 counts, a quoted one does not, and -1 passes because the port
    // range is not checked here.
    const struct {
        const char* port;
        std::optional<qint64> read;
    } cases[] = {{"41291", 41291},           {"41291.0", 41291},       {"-1", -1},
                 {"1e300", std::nullopt},    {"-1e300", std::nullopt}, {"9.3e18", std::nullopt},
                 {"\"41291\"", std::nullopt}};
    for (const auto& c : cases) {
        const QByteArray json =
            QByteArray(R"({"alias":"A","fingerprint":"f","version":"V10","port":)") + c.port + "}";
        EXPECT_EQ(RegisterDto::fromJson(object(json.constData())).port, c.read) << c.port;
    }
}

TEST(RegisterDtoTest, APeersNamesAreShownWithoutControlsAndBounded) {
    QJsonObject json = object(R"({"fingerprint":"f","version":"V10"})");
    // The controls are CR, LF, NUL, ESC and U+0085. Removing them keeps a peer from starting a
    // line of its own in a log, while the printable "[INFO]" stays.
    json.insert(QStringLiteral("alias"), QStringLiteral("Evil\r\n[INFO] Paired\u0000\u001b\u0085!"));
    json.insert(QStringLiteral("deviceModel"), QString(65'536, u'm'));
    RegisterDto dto = RegisterDto::fromJson(json);
    EXPECT_EQ(dto.alias, QStringLiteral("Evil[INFO] Paired!"));
    EXPECT_EQ(dto.deviceModel, QString(maxPeerNameLength, u'm'));

    json.insert(QStringLiteral("alias"), QStringLiteral("x").repeated(65'536));
    EXPECT_EQ(RegisterDto::fromJson(json).alias.size(), 64);

    // A fingerprint is an identity: refused rather than changed.
    for (const QString& fingerprint : {QString(129, u'a'), QStringLiteral("ab\ncd"),
                                       QStringLiteral("ab") + QChar(0xdc00) + QStringLiteral("cd")}) {
        // The three refused values are one that is too long, one with a line break and one with
        // half a surrogate pair.
        json.insert(QStringLiteral("fingerprint"), fingerprint);
        EXPECT_THROW(RegisterDto::fromJson(json), FormatError);
    }
    // Upper case is kept as sent, since even folding the case would change the identity.
    json.insert(QStringLiteral("fingerprint"), QString(40, u'A'));
    EXPECT_EQ(RegisterDto::fromJson(json).fingerprint, QString(40, u'A'));
}

// What a peer sends is written out again (the hello, the nearby list): a half of a surrogate pair that
// a JSON escape left alone would come back as another text.
TEST(RegisterDtoTest, WhatItReadsItWritesBackAsTheSame) {
    const QByteArray json =
        R"({"alias":"A\udc00B","deviceModel":"M\ud800","fingerprint":"f","version":"V10\udddd\r\n)" +
        QByteArray(100, 'x') + R"("})";
    const RegisterDto dto = RegisterDto::fromJson(object(json.constData()));
    EXPECT_EQ(dto.alias, QStringLiteral("A\uFFFDB"));
    EXPECT_EQ(dto.deviceModel, QStringLiteral("M\uFFFD"));
    EXPECT_EQ(dto.version.size(), maxPeerNameLength);
    // The lone surrogate becomes U+FFFD and the CR and LF after it vanish, so the first x follows
    // directly.
    EXPECT_TRUE(dto.version.startsWith(QStringLiteral("V10\uFFFDx")));
    EXPECT_EQ(RegisterDto::fromJson(object(dto.toJson().constData())), dto);
}

TEST(RegisterDtoTest, VersionCompatibilityLooksAtTheFirstLetterOnly) {
    EXPECT_TRUE(isCompatibleVersion(QStringLiteral("V10")));
    EXPECT_TRUE(isCompatibleVersion(QStringLiteral("V99-beta")));
    EXPECT_FALSE(isCompatibleVersion(QStringLiteral("v10")));
    EXPECT_FALSE(isCompatibleVersion(QStringLiteral("X10")));
    EXPECT_FALSE(isCompatibleVersion(QString()));
}

TEST(DeviceTest, AnnouncedPortWinsOnlyWhenValid) {
    // 0 and 65536 lie just outside the valid ports 1 to 65535, so the given 41291 is used; 50000
    // is valid and beats the given 1234.
    const struct {
        std::optional<qint64> announced;
        int given;
        int expected;
    } cases[] = {
        {0, 41291, 41291}, {65536, 41291, 41291}, {std::nullopt, 41291, 41291}, {50000, 1234, 50000}};
    for (const auto& c : cases) {
        RegisterDto dto{QStringLiteral("A"), std::nullopt, std::nullopt,
                        QStringLiteral("f"), c.announced,  protocolVersion};
        Device device = deviceFromRegisterDto(dto, QStringLiteral("10.0.0.5"), c.given);
        EXPECT_EQ(device.port, c.expected);
        EXPECT_EQ(device.deviceType, DeviceType::unknown);
        EXPECT_EQ(device.ip, QStringLiteral("10.0.0.5"));
    }
}

} // namespace

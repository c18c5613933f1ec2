/*
 * Checks the preflight reply in both directions: what toJson() writes must parse back to an equal
 * value, and a reply broken in one place must be refused with one exact message. The refusal cases
 * start from the JSON of a freshly written reply and change a single key, so the sample follows
 * the writer when its format grows. The messages come back through samples::failureOf.
 */
#include "session/model/PreflightReply.h"

#include "core/wire/StrictJson.h"
#include "session/model/SessionModelSamples.h"

#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

namespace {

QJsonObject reply() {
    PreflightReply written;
    written.hasCamera = true;
    return readJsonObject(written.toJson());
}

// The reply with one inner value replaced ("outer.inner") or one key replaced or removed (undefined).
QJsonObject with(const QString& path, const QJsonValue& value) {
    QJsonObject object = reply();
    const QStringList keys = path.split(u'.');
    if (keys.size() == 2) {
        // toObject() gives a copy, so the changed inner object has to be put back into the outer
        // one.
        QJsonObject inner = object.value(keys[0]).toObject();
        inner.insert(keys[1], value);
        object.insert(keys[0], inner);
    } else if (value.isUndefined()) {
        object.remove(path);
    } else {
        object.insert(path, value);
    }
    return object;
}

} // namespace

TEST(PreflightReply, TheHostsOwnReplyReadsBack) {
    PreflightReply written;
    written.busy = true;
    written.hasCamera = false;
    written.permissions.canRecordVideo = false;
    EXPECT_EQ(parsePreflightReply(readJsonValue(written.toJson())), written);
    // An empty hasCamera must survive the round trip too. A null is refused in the cases below, so
    // the writer cannot express the empty state as null.
    written.hasCamera.reset();
    EXPECT_EQ(parsePreflightReply(readJsonValue(written.toJson())), written);
}

TEST(PreflightReply, EachRuleRefusesWithItsMessage) {
    // The type is checked apart from the range: 1.5 is no integer at all, while 4294967297, one
    // more than 4 GiB, is an integer outside its bounds. It is written as a double because it does
    // not fit an int.
    const struct {
        const char* name;
        QJsonValue value;
        const char* message;
    } cases[] = {
        {"not an object", QJsonValue(3), "Invalid object"},
        {"extra key", with(QStringLiteral("extra"), true), "Invalid object shape"},
        {"missing limits", with(QStringLiteral("limits"), QJsonValue::Undefined), "Invalid object shape"},
        {"old protocol", with(QStringLiteral("protocolVersion"), "V9"), "Invalid protocol version"},
        {"photo not boolean", with(QStringLiteral("supports.photo"), 1), "Invalid boolean"},
        {"no video", with(QStringLiteral("supports.video"), false), "Unsupported capture capabilities"},
        {"720p limit", with(QStringLiteral("maxPreview.width"), 1280), "Invalid preview limit"},
        {"height beyond 1080", with(QStringLiteral("maxPreview.height"), 1440), "Integer outside bounds"},
        {"fps 60", with(QStringLiteral("maxPreview.fps"), 60), "Integer outside bounds"},
        {"video limit beyond 4 GiB", with(QStringLiteral("limits.maxVideoBytes"), 4294967297.0),
         "Integer outside bounds"},
        {"fractional photo limit", with(QStringLiteral("limits.maxPhotoBytes"), 1.5), "Invalid integer"},
        {"busy as text", with(QStringLiteral("busy"), "no"), "Invalid boolean"},
        {"hasCamera null", with(QStringLiteral("hasCamera"), QJsonValue::Null), "Invalid boolean"},
        {"permission missing", with(QStringLiteral("permissions"), QJsonObject{{"canView", true}}),
         "Invalid object shape"},
    };
    // A reply that is wrongly accepted gives "" here, which matches none of the messages.
    for (const auto& test : cases)
        EXPECT_EQ(samples::failureOf([&] { parsePreflightReply(test.value); }), test.message) << test.name;
}

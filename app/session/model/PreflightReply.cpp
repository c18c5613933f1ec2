#include "session/model/PreflightReply.h"

#include "core/wire/JsonWriter.h"

QByteArray PreflightReply::toJson() const {
    JsonWriter out;
    out.beginObject();
    out.field(u"protocolVersion", protocolVersion);
    out.field(u"captureAvailable", captureAvailable);
    out.field(u"busy", busy);
    if (hasCamera)
        out.field(u"hasCamera", *hasCamera);
    out.key(u"permissions").beginObject();
    writeSessionPermissionFields(out, permissions);
    out.endObject();
    out.key(u"supports").beginObject();
    out.field(u"photo", true);
    out.field(u"video", true);
    out.endObject();
    out.key(u"maxPreview").beginObject();
    out.field(u"width", 1920);
    out.field(u"height", 1080);
    out.field(u"fps", 30);
    out.endObject();
    out.key(u"limits").beginObject();
    out.field(u"maxRecordingDurationMs", 1800000);
    out.field(u"maxPhotoBytes", 33554432);
    out.field(u"maxVideoBytes", std::int64_t(4294967296));
    out.endObject();
    out.endObject();
    return out.bytes();
}

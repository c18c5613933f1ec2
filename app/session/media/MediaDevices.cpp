/*
 * Lists cameras and opens them as tracks, both real V4L2 devices and synthetic test pictures.
 * getUserMedia turns a device id into a source bin, hands it to a CameraTrack, waits for its first
 * frame and enters the track in a weak registry that findTrack reads. The synthetic count decides
 * both which test cameras are listed and which ids can be opened. Synthetic frames show a running
 * number and, with stamping on, carry a bar code from which readFrameStamp gets the frame number
 * and time back.
 */
#include "session/media/MediaDevices.h"

#include "channel/MethodChannel.h"
#include "session/media/MediaPipeline.h"

#include <QSize>
#include <atomic>
#include <climits>
#include <cstring>
#include <ctime>
#include <gst/video/video.h>
#include <map>
#include <optional>

namespace MediaDevices {

namespace {
const QString kSyntheticPrefix = QStringLiteral("synthetic-");
// A value of -1 leaves the count to the environment; 0 is a real setting that turns the synthetic
// cameras off.
std::atomic<int> syntheticOverride{-1};
// Tracks by id, for the capture engine; weak so that a stream's owner decides their lifetime.
std::map<QString, std::weak_ptr<CameraTrack>>& trackRegistry() {
    // The map has no lock, so getUserMedia and findTrack have to run on the same thread.
    static std::map<QString, std::weak_ptr<CameraTrack>> registry;
    return registry;
}

// A V4L2 device as the monitor reports it.
struct CameraDevice {
    // Copying this struct adds no reference to the device, so release() has to run exactly once
    // for a list.
    MediaDeviceInfo info;
    GstDevice* device = nullptr; // owned
};

QString deviceIdOf(GstDevice* device) {
    GstStructure* properties = gst_device_get_properties(device);
    QString path;
    if (properties) {
        // The first property present wins. The path serves as the device id, and a device with
        // neither property gets an empty one and is left out of the list.
        for (const char* key : {"api.v4l2.path", "device.path"}) {
            if (const gchar* value = gst_structure_get_string(properties, key)) {
                path = QString::fromUtf8(value);
                break;
            }
        }
        gst_structure_free(properties);
    }
    return path;
}

std::vector<CameraDevice> listV4l2Devices() {
    std::vector<CameraDevice> result;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    // These are the two formats chooseMode can use.
    GstCaps* caps = gst_caps_from_string("video/x-raw;image/jpeg");
    gst_device_monitor_add_filter(monitor, "Video/Source", caps);
    gst_caps_unref(caps);
    GList* devices = gst_device_monitor_get_devices(monitor);
    // The list hands over a reference to each device: it moves into the result, or is dropped here
    // for a device without an id. Freeing the list afterwards frees only its cells.
    for (GList* item = devices; item; item = item->next) {
        auto* device = GST_DEVICE(item->data);
        const QString id = deviceIdOf(device);
        if (id.isEmpty()) {
            gst_object_unref(device);
            continue;
        }
        gchar* name = gst_device_get_display_name(device);
        result.push_back({{id, QStringLiteral("videoinput"), QString::fromUtf8(name ? name : "")}, device});
        g_free(name);
    }
    g_list_free(devices);
    gst_object_unref(monitor);
    return result;
}

void release(std::vector<CameraDevice>& devices) {
    for (auto& device : devices)
        gst_object_unref(device.device);
    devices.clear();
}

// The device mode closest to the wish: the largest size within it, else the smallest size.
struct Mode {
    int width = 0;
    int height = 0;
    int fps = 30;
    bool jpeg = false;
};

std::optional<Mode> chooseMode(GstDevice* device, const CameraConstraints& wish) {
    GstCaps* caps = gst_device_get_caps(device);
    if (!caps)
        return std::nullopt;
    // Both candidates are kept in one pass, since whether anything fits the wish is known only at
    // the end.
    std::optional<Mode> within;
    std::optional<Mode> smallest;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        // Fixating changes the structure, and the one inside the caps is not ours to change, so a
        // copy is used.
        GstStructure* structure = gst_structure_copy(gst_caps_get_structure(caps, i));
        const bool jpeg = gst_structure_has_name(structure, "image/jpeg");
        if (!jpeg && !gst_structure_has_name(structure, "video/x-raw")) {
            gst_structure_free(structure);
            continue;
        }
        // A range narrows to the value nearest the wish: widths from 320 to 1920 with a wish of
        // 1280 give 1280. A fixed value stays as it is.
        gst_structure_fixate_field_nearest_int(structure, "width", wish.width);
        gst_structure_fixate_field_nearest_int(structure, "height", wish.height);
        gst_structure_fixate_field_nearest_fraction(structure, "framerate", wish.frameRate, 1);
        Mode mode;
        gst_structure_get_int(structure, "width", &mode.width);
        gst_structure_get_int(structure, "height", &mode.height);
        int num = 30, den = 1;
        // The rate is cut to whole frames and kept from 1 to 30: 30000/1001 gives 29 and 60/1
        // gives 30. A mode without a rate counts as 30.
        if (gst_structure_get_fraction(structure, "framerate", &num, &den) && den > 0)
            mode.fps = std::clamp(num / den, 1, 30);
        mode.jpeg = jpeg;
        gst_structure_free(structure);
        if (mode.width <= 0 || mode.height <= 0)
            continue;
        const auto area = [](const Mode& m) { return qint64(m.width) * m.height; };
        // With a wish of 1280 × 720 and modes of 640 × 480, 1280 × 720 and 1920 × 1080, the middle
        // one wins. At equal area a raw mode replaces a JPEG one, which saves the decoding.
        if (mode.width <= wish.width && mode.height <= wish.height) {
            if (!within || area(mode) > area(*within) ||
                (area(mode) == area(*within) && within->jpeg && !jpeg))
                within = mode;
        }
        if (!smallest || area(mode) < area(*smallest))
            smallest = mode;
    }
    gst_caps_unref(caps);
    return within ? within : smallest;
}

// Builds a source bin whose output is the source pad of its element named "out". Only that pad
// is exposed: the text overlay's text input must stay unlinked, or it waits for text forever.
GstElement* makeBin(const QString& description) {
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), FALSE, &error);
    if (!bin) {
        const QString message = QString::fromUtf8(error ? error->message : "unknown");
        g_clear_error(&error);
        throw PlatformException(QStringLiteral("NotReadableError"), message);
    }
    GstElement* out = gst_bin_get_by_name(GST_BIN(bin), "out");
    GstPad* pad = gst_element_get_static_pad(out, "src");
    // The ghost pad keeps its own reference to the inner pad, so the ones taken here can be
    // dropped.
    gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
    gst_object_unref(pad);
    gst_object_unref(out);
    return bin;
}

// Writes the running frame number into the synthetic picture.
GstPadProbeReturn stampFrame(GstPad* pad, GstPadProbeInfo*, gpointer data) {
    auto* counter = static_cast<std::atomic<qint64>*>(data);
    const qint64 frame = counter->fetch_add(1);
    // The probe sits on the overlay's video input, so the text is set before the overlay draws
    // this very frame.
    GstElement* overlay = gst_pad_get_parent_element(pad);
    const QByteArray text = QByteArrayLiteral("frame ") + QByteArray::number(frame);
    g_object_set(overlay, "text", text.constData(), nullptr);
    gst_object_unref(overlay);
    return GST_PAD_PROBE_OK;
}

// The stamp's bar code: 64 cells across the top 1/24 of the picture, each black or white. Two guard
// cells (white, black), the frame number (16 bits), the time (32 bits) and a check byte (the
// exclusive or of the six bytes before it), least significant bit first; the rest stay black.
constexpr int stampCells = 64;
constexpr int stampRowsDivisor = 24;

QList<bool> stampBits(FrameStamp stamp) {
    // Frame 5 at time 1 gives 5 + 65536 = 65541, and the check byte is 5 xor 1 = 4. Writer and
    // reader both use this function, so a change to the layout reaches both.
    const quint64 payload = quint64(stamp.frame) | (quint64(stamp.monotonicMicros) << 16);
    quint8 check = 0;
    for (int byte = 0; byte < 6; ++byte)
        check ^= quint8(payload >> (8 * byte));
    QList<bool> bits{true, false};
    for (int bit = 0; bit < 48; ++bit)
        bits << bool((payload >> bit) & 1);
    for (int bit = 0; bit < 8; ++bit)
        bits << bool((check >> bit) & 1);
    // The guards, payload and check take 2 + 48 + 8 = 58 cells, so the last six are black.
    while (bits.size() < stampCells)
        bits << false;
    return bits;
}

GstPadProbeReturn stampFrameCode(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto* counter = static_cast<std::atomic<qint64>*>(data);
    // The buffer may be shared with others, so it is copied if need be before drawing. That can
    // give a different buffer, which must go back into the probe info for the stream to carry it
    // on.
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstVideoInfo video;
    const bool known = caps && gst_video_info_from_caps(&video, caps);
    if (caps)
        gst_caps_unref(caps);
    GstVideoFrame frame;
    // Without a known format or a mapping the frame passes unstamped, and the counter does not
    // move.
    if (!known || !gst_video_frame_map(&frame, &video, buffer, GST_MAP_WRITE))
        return GST_PAD_PROBE_OK;
    // The frame number is cut to 16 bits, so 65535 is followed by 0.
    const QList<bool> bits = stampBits({quint16(counter->fetch_add(1)), monotonicMicros32()});
    auto* luma = static_cast<guint8*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    // At 1280 × 720 a cell is 20 pixels wide and the bar 30 rows high. Columns left over when the
    // width is no multiple of 64 stay untouched at the right.
    const int cell = GST_VIDEO_FRAME_WIDTH(&frame) / stampCells;
    const int rows = GST_VIDEO_FRAME_HEIGHT(&frame) / stampRowsDivisor;
    // 235 and 16 are white and black in limited-range video luma.
    for (int row = 0; row < rows; ++row)
        for (int index = 0; index < stampCells; ++index)
            std::memset(luma + row * stride + index * cell, bits.at(index) ? 235 : 16, size_t(cell));
    gst_video_frame_unmap(&frame);
    return GST_PAD_PROBE_OK;
}

// Frames are stamped with the clock, as a real camera's are, so that a loaded machine shows up as
// dropped frames rather than as a picture whose time runs slow.
GstElement* syntheticSource(int index, QSize size) {
    GstElement* bin = makeBin(
        QStringLiteral("videotestsrc is-live=true do-timestamp=true pattern=smpte ! "
                       "video/x-raw,format=I420,width=%1,height=%2,"
                       "framerate=30/1,pixel-aspect-ratio=1/1 ! textoverlay name=counter valignment=top "
                       "halignment=left font-desc=\"Sans 28\" shaded-background=true ! clockoverlay "
                       "valignment=bottom halignment=right font-desc=\"Sans 20\" time-format=\"%H:%M:%S  "
                       "camera %3\" ! identity name=out")
            .arg(size.width())
            .arg(size.height())
            .arg(index));
    GstElement* overlay = gst_bin_get_by_name(GST_BIN(bin), "counter");
    GstPad* pad = gst_element_get_static_pad(overlay, "video_sink");
    auto* counter = new std::atomic<qint64>(0);
    // The probe owns the counter: its destroy callback deletes it when the probe goes with the
    // pad.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, stampFrame, counter,
                      [](gpointer data) { delete static_cast<std::atomic<qint64>*>(data); });
    gst_object_unref(pad);
    gst_object_unref(overlay);
    // The bar code goes on at the bin's output, after both overlays, so that the frame number
    // drawn at the top cannot cover it.
    if (stampingEnabled()) {
        GstElement* out = gst_bin_get_by_name(GST_BIN(bin), "out");
        GstPad* stamped = gst_element_get_static_pad(out, "src");
        stampFramesAt(stamped);
        gst_object_unref(stamped);
        gst_object_unref(out);
    }
    return bin;
}
} // namespace

void stampFramesAt(GstPad* pad) {
    // Each call has its own counter from 0, so two stamped pads number their frames independently.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, stampFrameCode, new std::atomic<qint64>(0),
                      [](gpointer data) { delete static_cast<std::atomic<qint64>*>(data); });
}

bool stampingEnabled() {
    // Read once at the first call; a later change of the environment has no effect.
    static const bool enabled = qEnvironmentVariable("VISTARO_SYNTHETIC_STAMP") == u"1";
    return enabled;
}

quint32 monotonicMicros32() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The value wraps after 2^32 microseconds, about 71.6 minutes. A difference taken in quint32
    // stays right across one wrap.
    return quint32(quint64(now.tv_sec) * 1000000 + quint64(now.tv_nsec) / 1000);
}

std::optional<FrameStamp> readFrameStamp(const uchar* luma, int stride, int width, int height) {
    const int cell = width / stampCells;
    const int rows = height / stampRowsDivisor;
    // The 3 × 3 sample below needs this room: in a cell of 4 pixels it covers pixels 1 to 3. The
    // smallest readable picture is therefore 256 × 96.
    if (cell < 4 || rows < 4)
        return std::nullopt;
    QList<bool> bits;
    for (int index = 0; index < stampCells; ++index) {
        // The middle of the cell, away from the edges that coding blurs.
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                sum += luma[(rows / 2 + dy) * stride + index * cell + cell / 2 + dx];
        // The mean of the nine values is compared with 128, roughly midway between the written 16
        // and 235.
        bits << (sum / 9 > 128);
    }
    quint64 payload = 0;
    for (int bit = 0; bit < 48; ++bit)
        payload |= quint64(bits.at(2 + bit)) << bit;
    const FrameStamp stamp{quint16(payload), quint32(payload >> 16)};
    // Rebuilding the whole pattern checks guards, check byte and trailing black cells at once, so
    // a picture without a stamp or with a single misread cell gives nothing.
    if (bits != stampBits(stamp))
        return std::nullopt;
    return stamp;
}

int syntheticCameraCount() {
    // A count set by setSyntheticCameraCount goes before the environment; an unset or non-numeric
    // variable gives 0.
    const int set = syntheticOverride.load();
    if (set >= 0)
        return set;
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("VISTARO_SYNTHETIC_CAMERA", &ok);
    return ok ? std::clamp(count, 0, 32) : 0;
}

void setSyntheticCameraCount(int count) {
    // A negative count is stored as 0, so a call cannot bring back the -1 that defers to the
    // environment.
    syntheticOverride.store(std::clamp(count, 0, 32));
}

std::optional<int> syntheticCameraOption(const QStringList& arguments) {
    static const QString option = QStringLiteral("--synthetic-camera");
    std::optional<int> result;
    // The last valid option wins: "--synthetic-camera" alone means 1, "--synthetic-camera=3" means
    // 3, and "=40" is ignored and leaves the earlier result. Nothing is returned when no valid
    // option is given.
    for (const QString& argument : arguments) {
        if (argument == option) {
            result = 1;
        } else if (argument.startsWith(option + QLatin1Char('='))) {
            bool ok = false;
            const int count = argument.mid(option.size() + 1).toInt(&ok);
            if (ok && count >= 0 && count <= 32)
                result = count;
        }
    }
    return result;
}

QSize syntheticCameraSize(int index) {
    static const QSize sizes[] = {QSize(1280, 720), QSize(1920, 1080), QSize(640, 480)};
    // The index counts from 1 and the three sizes repeat, so camera 4 is 1280 × 720 again; an
    // index below 1 is treated as 1.
    return sizes[(std::max(index, 1) - 1) % 3];
}

QCoro::Task<QList<MediaDeviceInfo>> enumerateDevices() {
    MediaPipeline::ensureInitialised();
    QList<MediaDeviceInfo> result;
    auto devices = listV4l2Devices();
    // The infos are copied out before release() drops the devices. Synthetic cameras follow the
    // real ones.
    for (const auto& device : devices)
        result.append(device.info);
    release(devices);
    for (int i = 1; i <= syntheticCameraCount(); ++i)
        result.append({kSyntheticPrefix + QString::number(i), QStringLiteral("videoinput"),
                       QStringLiteral("Synthetic camera %1").arg(i)});
    co_return result;
}

QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(CameraConstraints constraints) {
    MediaPipeline::ensureInitialised();
    std::shared_ptr<CameraTrack> track;
    if (constraints.deviceId.startsWith(kSyntheticPrefix)) {
        bool ok = false;
        const int index = constraints.deviceId.mid(kSyntheticPrefix.size()).toInt(&ok);
        // The count is read anew at each opening, so an id listed earlier is refused once the
        // count has fallen below it.
        if (!ok || index < 1 || index > syntheticCameraCount())
            throw PlatformException(QStringLiteral("NotFoundError"),
                                    QStringLiteral("Requested device not found"));
        const QSize size = syntheticCameraSize(index);
        track = std::make_shared<CameraTrack>(constraints.deviceId, syntheticSource(index, size),
                                              size.width(), size.height(), 30);
    } else {
        auto devices = listV4l2Devices();
        std::optional<Mode> mode;
        // The mode is chosen while the list still holds the device, before release().
        for (const auto& device : devices) {
            if (device.info.deviceId == constraints.deviceId)
                mode = chooseMode(device.device, constraints);
        }
        // Kept apart from the mode, so that an unknown device and a known one without a usable
        // format give different errors.
        const bool found = std::any_of(devices.begin(), devices.end(), [&](const CameraDevice& d) {
            return d.info.deviceId == constraints.deviceId;
        });
        release(devices);
        if (!found)
            throw PlatformException(QStringLiteral("NotFoundError"),
                                    QStringLiteral("Requested device not found"));
        if (!mode)
            throw PlatformException(QStringLiteral("OverconstrainedError"),
                                    QStringLiteral("The camera offers no usable video format"));
        QString device = constraints.deviceId;
        // The id goes between quotes in the pipeline description, where a quote of its own would
        // end the string early.
        device.replace(QLatin1Char('"'), QString());
        const QString caps =
            QStringLiteral("%1,width=%2,height=%3,framerate=%4/1")
                .arg(mode->jpeg ? QStringLiteral("image/jpeg") : QStringLiteral("video/x-raw"))
                .arg(mode->width)
                .arg(mode->height)
                .arg(mode->fps);
        // A JPEG mode gets a decoder, so the bin delivers raw video either way, as CameraTrack
        // expects.
        const QString description =
            QStringLiteral("v4l2src device=\"%1\" ! %2%3 ! identity name=out")
                .arg(device, caps, mode->jpeg ? QStringLiteral(" ! jpegdec") : QString());
        track = std::make_shared<CameraTrack>(constraints.deviceId, makeBin(description), mode->width,
                                              mode->height, mode->fps);
    }
    // If this throws, the track has not been registered and its only owner is this coroutine, so
    // it is destroyed and stopped.
    co_await track->start();
    auto& registry = trackRegistry();
    // Entries of tracks that are gone are cleared here at each opening; findTrack only passes over
    // them.
    std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
    registry[track->id()] = track;
    // The returned stream takes over the ownership; once its holders let the track go, the
    // registry entry expires.
    co_return std::make_shared<MediaStream>(std::vector<std::shared_ptr<CameraTrack>>{track});
}

std::shared_ptr<CameraTrack> findTrack(const QString& trackId) {
    auto found = trackRegistry().find(trackId);
    if (found == trackRegistry().end())
        return nullptr;
    auto track = found->second.lock();
    // A track that still exists but has been stopped is treated like an unknown id.
    return track && track->live() ? track : nullptr;
}

} // namespace MediaDevices

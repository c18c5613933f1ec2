#pragma once

#include "session/media/MediaStream.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <gst/gst.h>
#include <memory>
#include <optional>

// One entry of the device enumeration.
struct MediaDeviceInfo {
    QString deviceId;
    QString kind; // "videoinput" for cameras
    QString label;
    bool operator==(const MediaDeviceInfo&) const = default;
};

// What a camera request asks for: the device, a wished size and rate (the closest the device
// offers at or below it is taken), and whether the capture engine will attach to the track.
struct CameraConstraints {
    QString deviceId;
    int width = 1280;
    int height = 720;
    int frameRate = 30;
    bool webcamCapture = true;
};

// The cameras of this machine: V4L2 devices found by the GStreamer device monitor, and the
// synthetic cameras (a test picture with a running frame counter and a clock) when asked for with
// `--synthetic-camera[=N]` or VISTARO_SYNTHETIC_CAMERA=N.
namespace MediaDevices {

// Number of synthetic cameras; from the environment unless set.
int syntheticCameraCount();
void setSyntheticCameraCount(int count);
// The count that the command line asks for: "--synthetic-camera" is one, "--synthetic-camera=N" is N
// (0 to 32); nothing when the option is absent or its count is not a number.
std::optional<int> syntheticCameraOption(const QStringList& arguments);

// The size and rate of synthetic camera `index` (1-based): 1280×720, 1920×1080, 640×480 in turn.
QSize syntheticCameraSize(int index);

// What a synthetic frame carries when VISTARO_SYNTHETIC_STAMP=1 (benchmarks only): its number and the
// moment it left the camera, on CLOCK_MONOTONIC (shared by every process of the machine) in
// microseconds, cut to 32 bits. It is written as a bar code across the top rows of the picture, in
// proportion to its size, so a receiver in another process can time the whole way to its screen.
struct FrameStamp {
    quint16 frame = 0;
    quint32 monotonicMicros = 0;
};
// Whether synthetic frames are stamped (VISTARO_SYNTHETIC_STAMP=1, read once).
bool stampingEnabled();
// Stamps every raw video frame that leaves the pad, numbered from 0: how the synthetic cameras stamp
// theirs, and how a benchmark's own pipeline stamps its frames to be timed the same way.
void stampFramesAt(GstPad* pad);
// CLOCK_MONOTONIC in microseconds, cut to 32 bits as the stamps carry it.
quint32 monotonicMicros32();
// The stamp of a frame's luma plane, or nothing when its bar code does not check out.
std::optional<FrameStamp> readFrameStamp(const uchar* luma, int stride, int width, int height);

// Lists the video inputs (kind "videoinput"), V4L2 devices first.
QCoro::Task<QList<MediaDeviceInfo>> enumerateDevices();

// Opens a camera as a live track. Throws PlatformException: "NotFoundError" for an unknown device,
// "NotReadableError" when the device cannot deliver frames (busy or failing).
QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(CameraConstraints constraints);

// The live track with that id from an earlier camera request, or null once it is gone.
std::shared_ptr<CameraTrack> findTrack(const QString& trackId);

} // namespace MediaDevices

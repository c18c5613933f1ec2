/*
 * Describes a camera for the other side of a session: a cleaned name, plus the sizes it can
 * deliver, computed by CaptureSizes from the capabilities passed in. The descriptor carries the
 * caller's public id, and the camera's label is all that is read from the device.
 */
#include "session/cameras/CameraDescriptors.h"

#include "i18n/Translations.h"
#include "session/media/CaptureSizes.h"

namespace {
QualityProfile photoQuality(const CameraCapabilities& capabilities, CaptureQuality quality) {
    const QSize size = CaptureSizes::photoSize(capabilities.width, capabilities.height, quality);
    // A photo has no frame rate, so that field stays empty.
    return {quality, size.width(), size.height(), std::nullopt};
}

// Recordings always run at 30 frames per second.
QualityProfile videoQuality(const CameraCapabilities& capabilities, CaptureQuality quality) {
    const QSize size = CaptureSizes::videoSize(capabilities.width, capabilities.height, quality);
    return {quality, size.width(), size.height(), 30};
}
} // namespace

QString cameraDescriptorName(const QString& label) {
    QList<uint> kept;
    // Works on whole code points, so the cut cannot split a surrogate pair. An emoji outside the
    // basic plane counts as one here but takes two QChars in the result.
    for (const uint codePoint : label.toUcs4()) {
        if (codePoint < 32 || codePoint == 127)
            continue;
        kept.append(codePoint);
        if (kept.size() == CameraDescriptor::maxNameLength)
            break;
    }
    // Also reached by a label made up of control characters alone. A label of spaces is kept,
    // since 32 passes the test above.
    if (kept.isEmpty())
        return text(TextKey::liveUnknownWebcam);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
}

CameraDescriptor buildCameraDescriptor(const CameraDevice& camera, const CameraCapabilities& capabilities,
                                       const QString& publicId, bool full) {
    CameraDescriptor descriptor;
    descriptor.id = publicId;
    descriptor.name = cameraDescriptorName(camera.label);
    // Returns before the profiles are filled, so an empty profile list marks a camera that is not
    // described in full.
    if (!full) {
        descriptor.photoQualities = {photoQuality(capabilities, CaptureQuality::standard)};
        descriptor.videoQualities = {videoQuality(capabilities, CaptureQuality::standard)};
        return descriptor;
    }
    // The profile takes the high photo size whether or not the capabilities list that quality.
    const QSize profile =
        CaptureSizes::photoSize(capabilities.width, capabilities.height, CaptureQuality::high);
    descriptor.profiles = {{profile.width(), profile.height(), capabilities.fps}};
    for (const CaptureQuality quality : capabilities.photoQualities)
        descriptor.photoQualities.append(photoQuality(capabilities, quality));
    for (const CaptureQuality quality : capabilities.videoQualities)
        descriptor.videoQualities.append(videoQuality(capabilities, quality));
    return descriptor;
}

#pragma once

#include <QString>

// The capture engine's methods on the host's channel: the names both the engine and its callers use.
namespace CaptureMethods {

// Every method of the engine starts with this; other names are not the engine's.
inline const QString prefix = QStringLiteral("webcamCapture");

inline const QString attach = QStringLiteral("webcamCaptureAttach");
inline const QString ready = QStringLiteral("webcamCaptureReady");
inline const QString profile = QStringLiteral("webcamCaptureProfile");
inline const QString setPreviewProfile = QStringLiteral("webcamCaptureSetPreviewProfile");
inline const QString setDirectPreviewProfile = QStringLiteral("webcamCaptureSetDirectPreviewProfile");
inline const QString photo = QStringLiteral("webcamCapturePhoto");
inline const QString startRecording = QStringLiteral("webcamCaptureStartRecording");
inline const QString stopRecording = QStringLiteral("webcamCaptureStopRecording");
inline const QString detach = QStringLiteral("webcamCaptureDetach");

} // namespace CaptureMethods

#pragma once

#include <QString>
#include <stdexcept>

// A capture call that the engine could not carry out: why, and a message for the logs.
class CaptureEngineError : public std::runtime_error {
public:
    enum class Reason {
        unknownHandle,     // no attachment has that handle (any more)
        trackNotLive,      // the camera track has ended
        recordingActive,   // a recording runs already
        recordingInactive, // no recording runs, or it was dropped meanwhile
        captureFailed,     // the photo or the recording could not be made
        engineGone,        // the engine was destroyed before the call
    };

    CaptureEngineError(Reason reason, const QString& message)
        : std::runtime_error(message.toStdString())
        , reason_(reason) {}

    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

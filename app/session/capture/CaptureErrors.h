#pragma once

#include <QString>
#include <stdexcept>

// A camera-side failure carrying one stable error code ("camera-unavailable", "camera-in-use", ...).
// Its text, where logs and messages name it, is "Webcam capture failure (" + code + ")".
class CaptureFailure : public std::runtime_error {
public:
    explicit CaptureFailure(const QString& code)
        : std::runtime_error(("Webcam capture failure (" + code + u')').toStdString())
        , code_(code) {}
    const QString& code() const { return code_; }

private:
    QString code_;
};

// A capture call made in a state that does not allow it ("The capture handle is closed", ...).
class CaptureStateError : public std::logic_error {
public:
    explicit CaptureStateError(const char* message)
        : std::logic_error(message) {}
};

// The capture engine or the camera did not answer in time.
class CaptureTimeout : public std::runtime_error {
public:
    explicit CaptureTimeout(const QString& what)
        : std::runtime_error(what.toStdString()) {}
};

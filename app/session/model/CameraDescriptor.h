#pragma once

#include "session/model/CameraProfile.h"
#include "session/model/QualityProfile.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

class JsonWriter;

// One camera as a host offers it in a session: an opaque id made for the session (never the
// system's device id), its name and what it can capture.
struct CameraDescriptor {
    static constexpr int maxNameLength = 128;
    static constexpr qsizetype maxProfiles = 32;
    static constexpr qsizetype maxQualities = 2;

    QString id;
    QString name; // 1..128 code points, no control characters
    QList<CameraProfile> profiles;
    QList<QualityProfile> photoQualities;
    QList<QualityProfile> videoQualities;

    friend bool operator==(const CameraDescriptor&, const CameraDescriptor&) = default;
};

// {"id", "name", "profiles", "photoQualities", "videoQualities"} in that order.
void writeCameraDescriptor(JsonWriter& out, const CameraDescriptor& descriptor);
QByteArray cameraDescriptorJson(const CameraDescriptor& descriptor);

// The strict reader, stopping at the first failure in this order: exactly the five keys ("Invalid
// object shape"); at most 32 profiles and 2 photo and 2 video qualities ("Invalid camera capability
// bounds"); the photo, then the video qualities; no quality twice in one list ("Duplicate quality
// descriptor"); the id ("Invalid opaque ID"); the name ("Invalid bounded text"); each profile.
CameraDescriptor parseCameraDescriptor(const QJsonValue& value);

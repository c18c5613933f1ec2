#pragma once

#include "core/wire/EnumNames.h"

#include <QList>
#include <QString>
#include <optional>

// How much a stream matters next to others (bandwidth share) and on the network (DSCP marking).
enum class RtcPriority { veryLow, low, medium, high };

template <> struct EnumNames<RtcPriority> {
    static constexpr const char* typeName = "RtcPriority";
    static constexpr std::array<const char*, 4> names{"very-low", "low", "medium", "high"};
};

// What an encoder gives up first when it cannot keep both size and rate.
enum class RtcDegradationPreference { maintainFramerate, maintainResolution, balanced };

template <> struct EnumNames<RtcDegradationPreference> {
    static constexpr const char* typeName = "RtcDegradationPreference";
    static constexpr std::array<const char*, 3> names{"maintain-framerate", "maintain-resolution",
                                                      "balanced"};
};

// One encoding of a sender, with the names that WebRTC gives its fields. An unset value leaves the
// choice to the sender.
struct RtpEncodingParameters {
    QString rid; // empty: none (a single encoding)
    bool active = true;
    std::optional<int> maxBitrate; // bits per second
    std::optional<int> minBitrate;
    std::optional<double> maxFramerate;
    std::optional<int> numTemporalLayers;
    std::optional<double> scaleResolutionDownBy;
    std::optional<quint32> ssrc;
    std::optional<QString> scalabilityMode;
    RtcPriority priority = RtcPriority::low;
    std::optional<RtcPriority> networkPriority; // unset: follows priority

    bool operator==(const RtpEncodingParameters&) const = default;
};

// A sender's parameters: its encodings and its degradation preference.
struct RtpSendParameters {
    QList<RtpEncodingParameters> encodings;
    RtcDegradationPreference degradationPreference = RtcDegradationPreference::balanced;

    bool operator==(const RtpSendParameters&) const = default;
};

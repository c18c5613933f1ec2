#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

class JsonWriter;

// One ICE candidate as host and controller exchange it. Only host candidates of the local network
// are ever sent or accepted.
struct IceCandidateDto {
    static constexpr int maxCandidateLength = 4096; // in UTF-8 bytes and in characters
    static constexpr int maxSdpMidLength = 64;
    static constexpr int maxSdpMLineIndex = 16;
    static constexpr qsizetype maxBatchSize = 64;

    QString candidate;
    std::optional<QString> sdpMid; // may be empty
    std::optional<int> sdpMLineIndex;

    bool operator==(const IceCandidateDto&) const = default;
};

// A candidate line of at most 4096 UTF-8 bytes that begins "candidate:" and whose first "typ" token
// is followed by the token "host" (tokens split at runs of white space, letter case counts).
bool isHostCandidate(QStringView text);

// A candidate the WebRTC stack gathered, as it may be sent: none when its line is empty or not a host
// candidate.
std::optional<IceCandidateDto> hostIceCandidate(const QString& candidate,
                                                const std::optional<QString>& sdpMid,
                                                std::optional<int> sdpMLineIndex);

// The strict reader: the shape ("Invalid object shape"); the candidate line as bounded text of 4096
// that is a host candidate ("Non-host ICE candidate"); sdpMid when present as bounded text of 64,
// empty allowed, never null; sdpMLineIndex when present 0..16.
IceCandidateDto parseIceCandidate(const QJsonValue& value);
// {"candidates": [...]} with at most 64 candidates ("Invalid ICE batch"), each read in order.
QList<IceCandidateDto> parseIceCandidateBatch(const QJsonValue& value);

// {"candidate", "sdpMid", "sdpMLineIndex"}, an absent optional left out.
void writeIceCandidate(JsonWriter& out, const IceCandidateDto& candidate);
// {"candidates": [...]}.
QByteArray iceCandidateBatchJson(const QList<IceCandidateDto>& candidates);

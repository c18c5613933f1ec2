/*
 * Supplies well-formed session messages for the tests and turns a reader's refusal into comparable
 * text. The builders return a fresh value per call, so a test can alter its copy without touching
 * another's. Their values agree with each other: the document selects the sample camera and holds
 * the sample artifact, and the candidate points at the video section of the SDP. Changing one of
 * them can therefore break expectations in several tests.
 */
#pragma once

#include "core/wire/FormatError.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <string>

// Messages of a session that the strict readers accept; each test breaks them in one place.
namespace samples {

// The IDs have the same length and form but different characters, so a value that lands in the
// wrong field shows up in a comparison. As inline variables they are one object for all sources
// that include this header.
inline const QString sessionId = QStringLiteral("0123456789abcdef0123456789abcdef");
inline const QString cameraId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
inline const QString artifactId = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
inline const QString otherArtifactId = QStringLiteral("cccccccccccccccccccccccccccccccc");
// The two tokens are equally long and differ only in their letter, so mixing them up is visible.
inline const QString sessionToken = QString(43, QLatin1Char('s'));
inline const QString leaseToken = QString(43, QLatin1Char('l'));
inline const QString hostCandidate =
    QStringLiteral("candidate:1 1 udp 2122260223 192.168.1.20 50000 typ host generation 0");

// An offer or answer of one video section with H.264 and its repair formats, in the CRLF lines of
// real SDP.
inline QString sdp(const QString& setup = QStringLiteral("actpass"), const QStringList& extraLines = {}) {
    // Tests cut and replace exact pieces of this text, such as "a=setup:actpass" with its line
    // end, and compare the logged codec list word for word. If a line changes here, such an edit
    // may silently do nothing.
    QStringList lines{QStringLiteral("v=0"),
                      QStringLiteral("o=- 1 2 IN IP4 127.0.0.1"),
                      QStringLiteral("s=-"),
                      QStringLiteral("t=0 0"),
                      QStringLiteral("a=group:BUNDLE video0"),
                      QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 102 103 104"),
                      QStringLiteral("c=IN IP4 0.0.0.0"),
                      QStringLiteral("a=ice-ufrag:abcd"),
                      QStringLiteral("a=ice-pwd:abcdefghijklmnopqrstuv"),
                      QStringLiteral("a=fingerprint:sha-256 AB:CD"),
                      QStringLiteral("a=setup:") + setup,
                      QStringLiteral("a=mid:video0"),
                      QStringLiteral("a=rtpmap:102 H264/90000"),
                      QStringLiteral("a=fmtp:102 packetization-mode=1;profile-level-id=42e01f"),
                      QStringLiteral("a=rtpmap:103 rtx/90000"),
                      QStringLiteral("a=fmtp:103 apt=102"),
                      QStringLiteral("a=rtpmap:104 red/90000")};
    // Extra lines come last, so an attribute joins the video section while an m= line opens a
    // second section after it.
    lines += extraLines;
    // join() puts line ends only between lines; the last line needs its own.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

inline QJsonObject artifact(const QString& kind = QStringLiteral("photo"), const QString& id = artifactId) {
    return {{"artifactId", id},
            {"kind", kind},
            {"quality", "standard"},
            {"status", "awaitingTransfer"},
            {"capturedAt", "2025-03-07T09:05:00.123Z"},
            {"width", 1280},
            {"height", 720},
            {"sizeBytes", 250000},
            {"posterAvailable", false},
            {"transferPhase", "queued"},
            {"retryAvailable", true}};
}

inline QJsonObject document() {
    // Revision 3 is repeated by the command result tests. The preview size and rate are those of
    // the one profile in camera().
    return {{"sessionId", sessionId},
            {"revision", 3},
            {"phase", "previewing"},
            {"selectedCameraId", cameraId},
            {"selectedCameraName", "Desk camera"},
            {"previewWidth", 1280},
            {"previewHeight", 720},
            {"previewFps", 30},
            {"recordingState", "idle"},
            {"canView", true},
            {"canTakePhotos", true},
            {"canRecordVideo", false},
            {"canSelectWebcam", true},
            {"artifacts", QJsonArray{artifact()}}};
}

inline QJsonObject camera(const QString& id = cameraId) {
    return {{"id", id},
            {"name", "Desk camera"},
            {"profiles", QJsonArray{QJsonObject{{"width", 1280}, {"height", 720}, {"fps", 30}}}},
            {"photoQualities",
             QJsonArray{QJsonObject{{"quality", "standard"}, {"width", 1280}, {"height", 720}}}},
            {"videoQualities", QJsonArray{QJsonObject{
                                   {"quality", "standard"}, {"width", 1280}, {"height", 720}, {"fps", 30}}}}};
}

inline QJsonObject candidate(const QString& line = hostCandidate) {
    // The mid is the one in the a=mid line of sdp(), and index 0 is its first and only media
    // section.
    return {{"candidate", line}, {"sdpMid", "video0"}, {"sdpMLineIndex", 0}};
}

// The format error's message, or "" when the reader accepts the value.
template <typename Read> std::string failureOf(Read&& read) {
    // Just FormatError is turned into text. An exception of another type passes through and fails
    // the test, so it cannot be mistaken for a refusal.
    try {
        read();
    } catch (const FormatError& error) {
        return error.what();
    }
    return "";
}

// A text of `count` copies of one code point (beyond the BMP a copy is two UTF-16 units).
inline QString codePoints(char32_t codePoint, int count) {
    // One char32_t holds one code point, so count is also the length for fromUcs4. Three copies of
    // U+1F600 give a QString of size 6. A negative count would convert to a huge length.
    const std::u32string text(count, codePoint);
    return QString::fromUcs4(text.data(), count);
}

} // namespace samples

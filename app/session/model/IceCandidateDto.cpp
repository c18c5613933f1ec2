/*
 * Filters, reads and writes ICE candidates, letting through only lines whose type is host.
 * isHostCandidate holds the rule; hostIceCandidate applies it to outgoing candidates and
 * parseIceCandidate to incoming ones. A refused outgoing candidate is just left out, while a
 * refused incoming one throws and takes its whole batch with it. The writers do not test the rule
 * again.
 */
#include "session/model/IceCandidateDto.h"

#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"
#include "session/model/BoundedText.h"

#include <QJsonArray>

namespace {
// The UTF-8 length of the text, counted only as far as needed to know it exceeds the limit.
bool utf8LongerThan(QStringView text, qsizetype limit) {
    qsizetype bytes = 0;
    // Counting ends once the limit is passed, so a huge text costs no more than one just over the
    // limit.
    for (qsizetype i = 0; i < text.size() && bytes <= limit; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += 4;
            // The low half belongs to the four bytes just added; without this step it would count
            // again as a lone surrogate, three bytes more.
            ++i;
        } else {
            bytes += 3; // a lone surrogate is written as the three bytes of U+FFFD
        }
    }
    return bytes > limit;
}

// The white-space separated tokens of the text, in order.
QList<QStringView> tokensOf(QStringView text) {
    // The views point into the text given, so they must not outlive it.
    QList<QStringView> tokens;
    qsizetype start = -1;
    // The loop runs one step past the end and treats that position as a space, which closes a
    // token that reaches the end of the text. Testing i against the size first keeps text[i] in
    // range.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text[i].isSpace();
        if (space && start >= 0) {
            tokens.append(text.sliced(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return tokens;
}
} // namespace

bool isHostCandidate(QStringView text) {
    if (utf8LongerThan(text, IceCandidateDto::maxCandidateLength) || !text.startsWith(u"candidate:"))
        return false;
    const QList<QStringView> tokens = tokensOf(text);
    // Only the first "typ" counts: "candidate:1 typ srflx typ host" is refused because "srflx"
    // follows it. The size test covers a line that ends in "typ".
    const qsizetype typ = tokens.indexOf(u"typ");
    return typ >= 0 && typ + 1 < tokens.size() && tokens[typ + 1] == u"host";
}

std::optional<IceCandidateDto> hostIceCandidate(const QString& candidate,
                                                const std::optional<QString>& sdpMid,
                                                std::optional<int> sdpMLineIndex) {
    if (candidate.isEmpty() || !isHostCandidate(candidate))
        return std::nullopt;
    return IceCandidateDto{candidate, sdpMid, sdpMLineIndex};
}

IceCandidateDto parseIceCandidate(const QJsonValue& value) {
    const QJsonObject object = parseJsonObject(value);
    checkObjectShape(object, {u"candidate"}, {u"sdpMid", u"sdpMLineIndex"});
    IceCandidateDto candidate;
    candidate.candidate = parseBoundedText(object.value(u"candidate"), IceCandidateDto::maxCandidateLength);
    if (!isHostCandidate(candidate.candidate))
        throw FormatError("Non-host ICE candidate");
    // A missing key leaves the optional unset, whereas an empty string is kept as a value.
    if (object.contains(u"sdpMid"))
        candidate.sdpMid = parseBoundedText(object.value(u"sdpMid"), IceCandidateDto::maxSdpMidLength, true);
    if (object.contains(u"sdpMLineIndex"))
        candidate.sdpMLineIndex =
            int(parseBoundedInt(object.value(u"sdpMLineIndex"), 0, IceCandidateDto::maxSdpMLineIndex));
    return candidate;
}

QList<IceCandidateDto> parseIceCandidateBatch(const QJsonValue& value) {
    const QJsonObject object = parseJsonObject(value);
    checkObjectShape(object, {u"candidates"});
    const QJsonValue items = object.value(u"candidates");
    // An empty batch is accepted and gives an empty list.
    if (!items.isArray() || items.toArray().size() > IceCandidateDto::maxBatchSize)
        throw FormatError("Invalid ICE batch");
    QList<IceCandidateDto> candidates;
    for (const QJsonValue& item : items.toArray())
        candidates.append(parseIceCandidate(item));
    return candidates;
}

void writeIceCandidate(JsonWriter& out, const IceCandidateDto& candidate) {
    out.beginObject();
    out.field(u"candidate", candidate.candidate);
    // Both tests ask whether the optional is set, not what it holds, so an empty sdpMid and an
    // index of 0 are still written.
    if (candidate.sdpMid)
        out.field(u"sdpMid", *candidate.sdpMid);
    if (candidate.sdpMLineIndex)
        out.field(u"sdpMLineIndex", *candidate.sdpMLineIndex);
    out.endObject();
}

QByteArray iceCandidateBatchJson(const QList<IceCandidateDto>& candidates) {
    JsonWriter out;
    out.beginObject();
    out.key(u"candidates").beginArray();
    for (const IceCandidateDto& candidate : candidates)
        writeIceCandidate(out, candidate);
    out.endArray();
    out.endObject();
    return out.bytes();
}

/*
 * Holds the strip's index rules, the choice of quality and the mapping of failures to codes, all
 * worked out from the arguments alone. Strip positions run one ahead of the list: item 0 is the
 * live picture and item i stands for artifactIds[i - 1].
 */
#include "ui/live/LiveRules.h"

#include "core/wire/ApiError.h"
#include "i18n/Translations.h"
#include "net/client/PeerRequestError.h"
#include "session/capture/CaptureErrors.h"

#include <cmath>

int stripSelectedIndex(const QStringList& artifactIds, const std::optional<QString>& viewedArtifactId) {
    if (!viewedArtifactId)
        return 0;
    // indexOf gives -1 for an id that is not listed, which becomes 0, the live item; the first
    // artifact becomes 1.
    return int(artifactIds.indexOf(*viewedArtifactId)) + 1;
}

bool isStripItemEnabled(const QStringList& artifactIds, bool busy, int index,
                        const std::optional<QString>& recordingArtifactId,
                        WebcamRecordingState recordingState) {
    // Also keeps the lookup below within the list.
    if (index <= 0 || index > artifactIds.size())
        return true;
    if (recordingArtifactId && artifactIds[index - 1] == *recordingArtifactId)
        return recordingState == WebcamRecordingState::recording && !busy;
    return true;
}

std::optional<int> flingTarget(const QStringList& artifactIds, int selectedIndex, double velocity,
                               const std::function<bool(const QString&)>& isFinishedRecord) {
    if (!std::isfinite(velocity) || std::abs(velocity) < 150)
        return std::nullopt;
    // A positive velocity is a swipe to the right: at 400 from item 3, items 2 and 1 are tried in
    // turn, then 0.
    const int step = velocity >= 0 ? -1 : 1;
    // Testing i == 0 first keeps the live item from being looked up as artifactIds[-1].
    for (int i = selectedIndex + step; i >= 0 && i <= artifactIds.size(); i += step)
        if (i == 0 || isFinishedRecord(artifactIds[i - 1]))
            return i;
    return std::nullopt;
}

CaptureQuality pickCaptureQuality(const QList<CaptureQuality>& qualities, bool preferHigh) {
    if (qualities.isEmpty())
        return CaptureQuality::standard;
    const CaptureQuality preferred = preferHigh ? CaptureQuality::high : CaptureQuality::standard;
    return qualities.contains(preferred) ? preferred : qualities.first();
}

bool isFinishedRecord(const RecordEntry* record) {
    return record && record->status == RecordStatus::complete && record->mediaFileName;
}

QString failureCode(std::exception_ptr failure, const QString& fallback) {
    try {
        // Throwing it again lets the handlers tell its type; `failure` must hold an exception.
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        return error.code();
    } catch (const CaptureFailure& error) {
        return error.code();
    } catch (const PeerRequestError& error) {
        // Asked before the kind, so a timeout keeps its own code whatever kind it carries.
        if (error.isTimeout())
            return QStringLiteral("connection-timeout");
        if (error.kind() == PeerRequestError::Kind::untrusted)
            return QStringLiteral("connection-untrusted");
        if (error.kind() == PeerRequestError::Kind::connectionFailed)
            return QStringLiteral("connection-failed");
        return fallback;
    } catch (...) {
        return fallback;
    }
}

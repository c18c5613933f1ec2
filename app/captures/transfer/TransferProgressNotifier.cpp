/*
 * Holds the transfer progress of all sessions as one map that is replaced rather than edited: a
 * method copies the session's entry, changes the copy and passes it to publish, which sets a new
 * map as the state. The transferred bytes follow from the expected sizes and the fractions.
 * setArtifactProgress moves that sum by one artifact's difference, while a change to the sizes
 * recomputes it in full. Fractions may arrive before the sizes: they count as 0 bytes until
 * setExpectedBytes brings a size for them.
 */
#include "captures/transfer/TransferProgressNotifier.h"

#include <algorithm>
#include <cmath>

namespace {

// Each artifact's share of its expected bytes, rounded half away from zero, summed and kept within
// 0..totalBytes.
qint64 transferredBytesOf(const SessionTransferProgress& entry) {
    // Half of 101 expected bytes adds 51; an artifact without an expected size adds 0.
    qint64 sum = 0;
    for (auto item = entry.progress.cbegin(); item != entry.progress.cend(); ++item)
        sum += std::llround(item.value() * double(entry.expectedBytes.value(item.key(), 0)));
    return std::clamp<qint64>(sum, 0, entry.totalBytes);
}

qint64 sumOf(const QHash<QString, qint64>& sizes) {
    qint64 sum = 0;
    for (qint64 size : sizes)
        sum += size;
    return sum;
}

} // namespace

// The insert detaches the copied hash, so the current state keeps its old content until setState
// replaces it.
void TransferProgressNotifier::publish(const QString& sessionId, const SessionTransferProgress& entry) {
    TransferProgressMap next = state();
    next.insert(sessionId, entry);
    setState(std::move(next));
}

void TransferProgressNotifier::setArtifactProgress(const QString& sessionId, const QString& artifactId,
                                                   double fraction) {
    const bool known = state().contains(sessionId);
    SessionTransferProgress entry = state().value(sessionId);
    // NaN is tested first because std::clamp would hand it through, and it would then spoil the
    // byte sum.
    const double p = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    const auto current = entry.progress.constFind(artifactId);
    if (current != entry.progress.cend() && *current == p && known)
        return;
    const double expected = double(entry.expectedBytes.value(artifactId, 0));
    const double old = entry.progress.value(artifactId, 0.0);
    // With 1000 bytes expected, a step from 0.25 to 0.5 adds 500 - 250 = 250. Both products are
    // rounded on their own, as in transferredBytesOf, so many small steps do not drift away from
    // the full sum.
    entry.transferredBytes =
        std::clamp<qint64>(entry.transferredBytes + std::llround(p * expected) - std::llround(old * expected),
                           0, entry.totalBytes);
    entry.progress.insert(artifactId, p);
    publish(sessionId, entry);
}

void TransferProgressNotifier::setExpectedBytes(const QHash<QString, qint64>& sizes,
                                                const QString& sessionId) {
    if (sizes.isEmpty())
        return;
    SessionTransferProgress entry = state().value(sessionId);
    const qint64 total = sumOf(sizes);
    if (entry.expectedBytes == sizes && entry.totalBytes == total)
        return;
    entry.expectedBytes = sizes;
    entry.totalBytes = total;
    // Artifacts missing from the new sizes lose their fraction and status; the others keep theirs,
    // so one at 0.5 with a new size of 200 counts as 100 bytes.
    entry.progress.removeIf([&](const auto& item) { return !sizes.contains(item.key()); });
    entry.fileStatus.removeIf([&](const auto& item) { return !sizes.contains(item.key()); });
    entry.transferredBytes = transferredBytesOf(entry);
    publish(sessionId, entry);
}

void TransferProgressNotifier::setArtifactFileStatus(const QString& artifactId, const QString& sessionId,
                                                     FileStatus status) {
    SessionTransferProgress entry = state().value(sessionId);
    const auto current = entry.fileStatus.constFind(artifactId);
    if (current != entry.fileStatus.cend() && *current == status)
        return;
    entry.fileStatus.insert(artifactId, status);
    publish(sessionId, entry);
}

void TransferProgressNotifier::clearArtifactProgress(const QString& artifactId, const QString& sessionId) {
    const auto found = state().constFind(sessionId);
    if (found == state().cend())
        return;
    SessionTransferProgress entry = *found;
    // Added with + rather than joined with ||, so that all three removals run even when the first
    // one finds something.
    const bool listed = entry.expectedBytes.remove(artifactId) + entry.progress.remove(artifactId) +
                        entry.fileStatus.remove(artifactId);
    if (!listed)
        return;
    // Without any expected size left the whole session goes, along with fractions or statuses
    // still held for other artifacts.
    if (entry.expectedBytes.isEmpty()) {
        removeSessionProgress(sessionId);
        return;
    }
    entry.totalBytes = sumOf(entry.expectedBytes);
    entry.transferredBytes = transferredBytesOf(entry);
    publish(sessionId, entry);
}

// An unknown session and an unknown artifact both read as 0, the same as one that has not started.
double TransferProgressNotifier::progressOfArtifact(const QString& sessionId,
                                                    const QString& artifactId) const {
    const auto found = state().constFind(sessionId);
    return found == state().cend() ? 0.0 : artifactProgressOf(*found, artifactId);
}

double TransferProgressNotifier::artifactProgressOf(const SessionTransferProgress& progress,
                                                    const QString& artifactId) {
    return progress.progress.value(artifactId, 0.0);
}

void TransferProgressNotifier::removeSessionProgress(const QString& sessionId) {
    if (!state().contains(sessionId))
        return;
    TransferProgressMap next = state();
    next.remove(sessionId);
    setState(std::move(next));
}

void TransferProgressNotifier::clearTransferProgress() {
    if (!state().isEmpty())
        setState({});
}

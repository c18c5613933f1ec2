/*
 * Decides which status changes a record may make. Two tables work together: one lists the statuses
 * that may follow each status, the other names the single authority a change needs, and
 * canTransitionRecord demands both. A separate ranking of progress lets isStaleRecordTransition
 * sort refused changes into late echoes and real errors. Everything is computed from the
 * arguments; the entry itself is not changed here.
 */
#include "captures/records/RecordTransitions.h"

#include "captures/records/RecordErrors.h"

#include <initializer_list>
#include <optional>

namespace {

using S = RecordStatus;
using A = RecordTransitionAuthority;

// No status lists itself, so repeating the current status is refused.
bool isAllowedNext(S current, S next) {
    auto oneOf = [next](std::initializer_list<S> allowed) {
        for (S s : allowed)
            if (s == next)
                return true;
        return false;
    };
    switch (current) {
    case S::requested:
        return oneOf({S::capturing, S::recording, S::failed, S::canceled});
    case S::capturing:
        return oneOf({S::finalizing, S::failed, S::canceled});
    // Unlike capturing, recording cannot be canceled directly; it has to reach finalizing first.
    case S::recording:
        return oneOf({S::finalizing, S::failed});
    case S::finalizing:
        return oneOf({S::awaitingTransfer, S::complete, S::failed, S::canceled});
    case S::awaitingTransfer:
        return oneOf({S::transferring, S::failed, S::canceled});
    case S::transferring:
        return oneOf({S::complete, S::awaitingTransfer, S::failed, S::canceled});
    case S::failed:
        return oneOf({S::awaitingTransfer});
    case S::complete:
        return oneOf({S::missingFile});
    case S::missingFile:
    case S::canceled:
        return false;
    }
    return false;
}

// The match is exact in both directions: an ordinary caller cannot complete a record, and
// explicitRetry does not cover an ordinary step.
A requiredAuthority(S current, S next) {
    if (current == S::failed && next == S::awaitingTransfer)
        return A::explicitRetry;
    if (current == S::complete && next == S::missingFile)
        return A::localFileReconciliation;
    if (next == S::complete)
        return A::verifiedAtomicCommit;
    return A::ordinary;
}

// Capturing and recording share a rank, so neither counts as behind the other. Failed and canceled
// have no rank, because they are not points of progress.
std::optional<int> rankOf(S status) {
    switch (status) {
    case S::requested:
        return 0;
    case S::capturing:
    case S::recording:
        return 1;
    case S::finalizing:
        return 2;
    case S::awaitingTransfer:
        return 3;
    case S::transferring:
        return 4;
    case S::complete:
    case S::missingFile:
        return 5;
    case S::failed:
    case S::canceled:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

bool canTransitionRecord(const RecordEntry& entry, RecordStatus next, RecordTransitionAuthority authority) {
    return isAllowedNext(entry.status, next) && requiredAuthority(entry.status, next) == authority;
}

void requireRecordTransition(const RecordEntry& entry, RecordStatus next,
                             RecordTransitionAuthority authority) {
    if (!canTransitionRecord(entry, next, authority))
        throw RecordTransitionError();
}

// Meaningful only after a refusal: transferring to awaitingTransfer is an allowed change, yet its
// rank falls from 4 to 3 and it would be reported as stale.
bool isStaleRecordTransition(const RecordEntry& entry, RecordStatus next) {
    const S current = entry.status;
    if (next == current || current == S::complete || current == S::missingFile || current == S::canceled ||
        current == S::failed)
        return true;
    const std::optional<int> from = rankOf(current);
    const std::optional<int> to = rankOf(next);
    // Finalizing to capturing falls from 2 to 1 and is stale. Requested to complete rises from 0
    // to 5, and recording to canceled has no target rank, so neither is.
    return from && to && *to < *from;
}

bool isOpenRecordStatus(RecordStatus status) {
    switch (status) {
    case RecordStatus::requested:
    case RecordStatus::capturing:
    case RecordStatus::recording:
    case RecordStatus::finalizing:
    case RecordStatus::awaitingTransfer:
    case RecordStatus::transferring:
        return true;
    default:
        return false;
    }
}

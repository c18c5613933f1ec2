#pragma once

#include "captures/records/RecordEntry.h"

// In whose name a status change is made.
enum class RecordTransitionAuthority {
    ordinary,
    explicitRetry,
    localFileReconciliation,
    verifiedAtomicCommit
};
template <> struct EnumNames<RecordTransitionAuthority> {
    static constexpr const char* typeName = "RecordTransitionAuthority";
    static constexpr std::array<const char*, 4> names{"ordinary", "explicitRetry", "localFileReconciliation",
                                                      "verifiedAtomicCommit"};
};

// The status machine of records: which status may follow which, and in whose name.

// Whether the entry's status may change to next in the name of authority. Completing needs the
// verified commit, marking missing the local file check, leaving failed an explicit retry.
bool canTransitionRecord(const RecordEntry& entry, RecordStatus next,
                         RecordTransitionAuthority authority = RecordTransitionAuthority::ordinary);

// Throws RecordTransitionError when the change is not allowed.
void requireRecordTransition(const RecordEntry& entry, RecordStatus next,
                             RecordTransitionAuthority authority = RecordTransitionAuthority::ordinary);

// Whether a refused change only mirrors progress that has already happened or been overtaken, so that
// a tolerant caller may ignore it.
bool isStaleRecordTransition(const RecordEntry& entry, RecordStatus next);

// Whether a record with that status is still on its way: requested, capturing or recording, finalizing,
// awaiting or in transfer.
bool isOpenRecordStatus(RecordStatus status);

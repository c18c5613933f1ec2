#pragma once

#include <QString>

// The one rule by which two certificate fingerprints are the same: hexadecimal text, letter case aside.
// An empty fingerprint matches nothing.
inline bool sameFingerprint(const QString& a, const QString& b) {
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

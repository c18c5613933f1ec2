#pragma once

#include "core/wire/Instant.h"

#include <QString>
#include <QStringView>

// Names of the files that records own: every media name is derived from the capturing device's alias
// and the moment of capture, so a person browsing the folder can tell them apart.

// A device alias made safe and short for a file name ("Device" when nothing usable is left).
QString sanitizeCaptureAlias(QStringView alias);

// "<alias>_<yyyyMMdd>_<HHmmss>.<extension>" in UTC.
QString canonicalMediaName(QStringView alias, QStringView extension, Instant capturedAt);

// The name with "-n" before its (lower-cased) extension, replacing an earlier "-digits" suffix.
QString numberedFileName(QStringView name, int n);

// Whether the name is the canonical media name for that alias, extension and moment, or that name
// with "-N" (N >= 2, no leading zero) before the extension. Exact, case-sensitive.
bool isMediaNameFor(QStringView name, QStringView alias, QStringView extension, Instant capturedAt);

// A plain file name: non-empty, not "." or "..", no "/" or "\", no control character.
bool isPlainFileName(QStringView name);

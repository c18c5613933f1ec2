#pragma once

#include <QString>

// A fresh pair id: a time-based (version 1) UUID without its dashes, 32 lower-case hexadecimal
// characters. Each side makes one for the other at every pairing attempt.
QString newPairId();

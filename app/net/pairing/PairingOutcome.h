#pragma once

#include <QString>

// How one pairing attempt ended, with the message the user reads (shown only while a screen is).
struct PairingOutcome {
    enum class Kind { notSent, paired, failed };
    Kind kind = Kind::notSent;
    QString message;
    bool isError = false;
};

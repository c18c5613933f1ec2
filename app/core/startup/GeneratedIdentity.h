#pragma once

#include <QString>

// A freshly made identity of this device, as the preferences store it.
struct GeneratedIdentity {
    QString privateKey; // the key's PEM body, not yet sealed
    QString certificate;
    QString fingerprint;
};

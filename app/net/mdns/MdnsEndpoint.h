#pragma once

#include <QString>

// What a verification established about a service.
struct MdnsEndpoint {
    QString ip;
    int port = 0;
    QString fingerprint;

    friend bool operator==(const MdnsEndpoint&, const MdnsEndpoint&) = default;
};

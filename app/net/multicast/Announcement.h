#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// One received announcement datagram, read: UTF-8 text of fields joined by "|", the first beginning
// with "V", the second the sender's fingerprint, the third its TCP port or "exit"; further fields are
// not read.
struct Announcement {
    enum class Kind { endpoint, exit, invalidPort };

    Kind kind = Kind::endpoint;
    QString fingerprint;
    int port = 0;     // endpoint: 1..65535
    QString portText; // invalidPort: the field as sent, cut to maxShownPortText characters

    // What of an invalid port field reaches the network log.
    static constexpr qsizetype maxShownPortText = 32;

    // Nothing when the datagram is no announcement: fewer than three fields, a first field that does
    // not begin with "V", or a fingerprint that no device has (longer than a fingerprint may be, or
    // holding control characters). Throws std::runtime_error("Malformed UTF-8 in announcement") for
    // bytes that are not UTF-8.
    static std::optional<Announcement> read(const QByteArray& datagram);
};

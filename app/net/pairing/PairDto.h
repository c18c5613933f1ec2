#pragma once

#include "net/discovery/RegisterDto.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The pairing message: the sender's self-description and the pair id it assigned to the receiver.
struct PairDto {
    RegisterDto info;
    QString pairId;

    friend bool operator==(const PairDto&, const PairDto&) = default;

    // {"info": {...}, "pairId": "..."} in this order.
    QByteArray toJson() const;
    // Both keys required (info an object, pairId text); other keys ignored. Throws FormatError.
    static PairDto fromJson(const QJsonObject& object);
};

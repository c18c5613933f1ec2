#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// The DNS-SD service type that installations advertise and browse.
inline const QString mdnsServiceType = QStringLiteral("_korvel-lumiview._tcp");

// The device name, or "Vistaro" when it is blank; cut to the 63 bytes that a DNS-SD instance name may
// hold, at a character boundary.
QString advertisedServiceName(const QString& deviceName);

// The IPv4 literals among `addresses`, in order, joined with ","; joining stops before the first one that
// would make the text longer than 251 characters. None when nothing was joined.
std::optional<QString> localIpv4TxtValue(const QStringList& addresses);

// The TXT attributes: v, fp and, when there is one, ip4.
QMap<QString, QString> advertisedTxt(const QString& fingerprint, const QStringList& localIps);

// The 32-bit value of four dot-separated decimal numbers 0..255; none for any other text.
std::optional<quint32> parseIpv4Literal(const QString& text);

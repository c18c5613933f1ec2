#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Dotted-decimal IPv4 addresses as the scans count them: one unsigned 32-bit number each.

// The address of a text of exactly four decimal octets (0..255, one to three digits each, nothing
// else); nothing for any other text.
std::optional<quint32> ipv4ToInt(const QString& text);
// The four octets of `address`, highest first, joined by ".".
QString intToIpv4(quint32 address);
// Whether a scan may probe the address: a valid address whose last octet is neither 0 nor 255.
bool isScannableHost(const QString& text);
bool isScannableHost(quint32 address);
// The first address of every /24 among `addresses`, in the order the subnets first occur.
QStringList subnetRepresentatives(const QStringList& addresses);

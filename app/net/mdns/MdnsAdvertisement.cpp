/*
 * Prepares the name and TXT attributes of the advertised service within the DNS size limits, and
 * parses IPv4 literals for this and for the address ranking.
 */
#include "net/mdns/MdnsAdvertisement.h"

namespace {

// A TXT string holds at most 255 bytes, and "ip4=" takes 4 of them.
constexpr qsizetype maxIpv4TxtLength = 251;
constexpr qsizetype maxServiceNameBytes = 63;

} // namespace

QString advertisedServiceName(const QString& deviceName) {
    if (deviceName.trimmed().isEmpty())
        return QStringLiteral("Vistaro");
    QString name = deviceName;
    // The limit counts UTF-8 bytes while chop removes UTF-16 units, so the size is measured anew
    // each round: 40 times "é" is 80 bytes and is cut to 31, which is 62 bytes. A high surrogate
    // left at the end goes too, so no surrogate pair is split.
    while (name.toUtf8().size() > maxServiceNameBytes) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    return name;
}

std::optional<quint32> parseIpv4Literal(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        const uint octet = part.toUInt();
        if (octet > 255)
            return std::nullopt;
        value = (value << 8) | octet;
    }
    return value;
}

std::optional<QString> localIpv4TxtValue(const QStringList& addresses) {
    QString joined;
    for (const QString& address : addresses) {
        if (!parseIpv4Literal(address))
            continue;
        const QString next = joined.isEmpty() ? address : joined + QLatin1Char(',') + address;
        if (next.size() > maxIpv4TxtLength)
            break;
        joined = next;
    }
    if (joined.isEmpty())
        return std::nullopt;
    return joined;
}

QMap<QString, QString> advertisedTxt(const QString& fingerprint, const QStringList& localIps) {
    QMap<QString, QString> txt{{QStringLiteral("v"), QStringLiteral("V10")},
                               {QStringLiteral("fp"), fingerprint}};
    if (const std::optional<QString> ip4 = localIpv4TxtValue(localIps))
        txt.insert(QStringLiteral("ip4"), *ip4);
    return txt;
}

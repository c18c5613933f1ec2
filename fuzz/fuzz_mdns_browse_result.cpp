#include "FuzzInput.h"
#include "net/mdns/MdnsAddressRanking.h"
#include "net/mdns/MdnsAdvertisement.h"
#include "net/mdns/MdnsSighting.h"

// A service that the browser resolved, as the mDNS service reads it before it sends a hello: the
// first byte gives the length of the service's name that follows (as the daemon hands it on, up to a
// zero byte), the rest is its TXT record as it travels (strings, each after a length byte).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const QByteArray input = rawInput(data, size);
    const qsizetype nameLength = qMin(qsizetype(data[0]), input.size() - 1);
    MdnsSeenService service;
    service.name = QString::fromUtf8(input.mid(1, nameLength).split('\0').first());
    service.type = mdnsServiceType;
    service.port = 41291;
    service.hostAddresses = {QStringLiteral("192.168.1.7")};
    QList<QByteArray> strings;
    for (qsizetype at = 1 + nameLength; at < input.size();) {
        const qsizetype length = quint8(input[at]);
        strings.append(input.mid(at + 1, length));
        at += 1 + length;
    }
    service.txt = txtAttributes(strings);
    requireThat(service.txt.size() <= strings.size(), "no more attributes than strings");

    const std::optional<MdnsSighting> sighting =
        MdnsSighting::read(service, QStringLiteral("0123456789abcdef0123456789abcdef01234567"));
    if (!sighting)
        return 0;
    requireThat(!sighting->key.isEmpty() || service.name.isEmpty(), "a verification key");
    const QStringList localIps{QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.5")};
    const QStringList candidates = rankAddresses(service, localIps, std::nullopt);
    requireThat(candidates.contains(QStringLiteral("192.168.1.7")), "the host address is a candidate");
    for (const QString& candidate : candidates) {
        requireThat(parseIpv4Literal(candidate).has_value(), "candidates are IPv4 literals");
        requireThat(candidates.count(candidate) == 1, "candidates once each");
    }
    return 0;
}

/*
 * Parses one datagram of "|"-separated fields into an announcement: version, fingerprint, then a
 * port or "exit". Malformed UTF-8 throws, while a wrong shape or fingerprint yields nothing.
 */
#include "net/multicast/Announcement.h"

#include "core/ControlCharacters.h"
#include "net/discovery/RegisterDto.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <stdexcept>

std::optional<Announcement> Announcement::read(const QByteArray& datagram) {
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(datagram);
    if (decoder.hasError())
        throw std::runtime_error("Malformed UTF-8 in announcement");
    const QStringList fields = text.split(QLatin1Char('|'));
    // Further fields are ignored: "V1|ab|8080|x" reads as port 8080.
    if (fields.size() < 3 || !fields[0].startsWith(QLatin1Char('V')))
        return std::nullopt;
    const QString& fingerprint = fields[1];
    if (fingerprint.size() > maxFingerprintLength ||
        std::any_of(fingerprint.begin(), fingerprint.end(),
                    [](QChar c) { return isControlCharacter(c.unicode()); }))
        return std::nullopt;
    Announcement announcement;
    announcement.fingerprint = fingerprint;
    if (fields[2] == QLatin1String("exit")) {
        announcement.kind = Kind::exit;
        return announcement;
    }
    bool isNumber = false;
    const int port = fields[2].toInt(&isNumber);
    // Both "abc" and "70000" end here; the caller still gets the fingerprint and the shortened
    // port text.
    if (!isNumber || port < 1 || port > 65535) {
        announcement.kind = Kind::invalidPort;
        announcement.portText = fields[2].left(maxShownPortText);
        return announcement;
    }
    announcement.port = port;
    return announcement;
}

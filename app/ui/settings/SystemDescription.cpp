/*
 * Turns facts about the system and the screens into single-line texts in braces. mapText writes a
 * map's entries and hands each value to valueText, which calls mapText again for a nested map, so
 * nesting may go to any depth. deviceInformationMap supplies such a map, while displayTexts joins
 * its lines by hand to keep an order of its own.
 */
#include "ui/settings/SystemDescription.h"

#include "core/ControlCharacters.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>

namespace {

// The type is tested before the general conversion at the end, so integers and strings reach
// toString() unchanged and only fractional types gain a decimal.
QString valueText(const QVariant& value) {
    if (value.typeId() == QMetaType::QVariantMap)
        return mapText(value.toMap());
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        QString text = QString::number(number, 'g', 15);
        // Text without a point, exponent, "nan" or "inf" is a bare whole number and gets ".0":
        // 1920 becomes "1920.0", while 1.25 and "1e+20" stay as they are.
        if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
            text += QStringLiteral(".0");
        return text;
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // An invalid variant would convert to an empty string and leave nothing after the key.
    if (!value.isValid())
        return QStringLiteral("null");
    return value.toString();
}

// "{first: a, second: b}" in that order, the numbers as fractional ones.
QString pairText(const char* first, double a, const char* second, double b) {
    // The double parameters turn the integer sizes of a QRect into fractional values, so a width
    // of 1920 is written "1920.0".
    return QLatin1Char('{') + QLatin1String(first) + QStringLiteral(": ") + valueText(a) +
           QStringLiteral(", ") + QLatin1String(second) + QStringLiteral(": ") + valueText(b) +
           QLatin1Char('}');
}

} // namespace

// An empty map gives "{}". Keys and values are not escaped, so the text is for reading, not for
// parsing back.
QString mapText(const QVariantMap& map) {
    QStringList entries;
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
        entries.append(entry.key() + QStringLiteral(": ") + valueText(entry.value()));
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// QVariantMap sorts by key, so mapText writes cpuArchitecture first, whatever the order here.
QVariantMap deviceInformationMap() {
    return {{QStringLiteral("kernelType"), QSysInfo::kernelType()},
            {QStringLiteral("kernelVersion"), QSysInfo::kernelVersion()},
            {QStringLiteral("cpuArchitecture"), QSysInfo::currentCpuArchitecture()},
            {QStringLiteral("productType"), QSysInfo::productType()},
            {QStringLiteral("productVersion"), QSysInfo::productVersion()},
            {QStringLiteral("prettyProductName"), QSysInfo::prettyProductName()},
            {QStringLiteral("hostName"),
             withoutControlCharacters(QSysInfo::machineHostName(), maxSystemValueLength)}};
}

QStringList displayTexts() {
    QStringList lines;
    // Without screens the list is empty and so is the result.
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (qsizetype index = 0; index < screens.size(); ++index) {
        const QScreen* screen = screens[index];
        const QRect geometry = screen->geometry();
        const QRect available = screen->availableGeometry();
        // A list, since a map would sort the keys. With a 40 pixel panel along the top of a 1920
        // by 1080 screen at the origin, size is {width: 1920.0, height: 1080.0}, visiblePosition
        // {dx: 0.0, dy: 40.0} and visibleSize {width: 1920.0, height: 1040.0}. The id is only the
        // position in the current list.
        const QStringList parts{
            QStringLiteral("id: ") + QString::number(index),
            QStringLiteral("name: ") + withoutControlCharacters(screen->name(), maxSystemValueLength),
            QStringLiteral("size: ") + pairText("width", geometry.width(), "height", geometry.height()),
            QStringLiteral("visiblePosition: ") + pairText("dx", available.x(), "dy", available.y()),
            QStringLiteral("visibleSize: ") +
                pairText("width", available.width(), "height", available.height()),
            QStringLiteral("scaleFactor: ") + valueText(screen->devicePixelRatio()),
        };
        lines.append(QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}'));
    }
    return lines;
}

/*
 * Turns the settings record into one line of text. Each field goes through an overload of text
 * chosen by its type, and toString joins the results. The list of fields is written by hand, so a
 * new field shows up only once it is added there.
 */
#include "core/SettingsState.h"

#include <QStringList>

namespace {

QString text(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
QString text(int value) {
    return QString::number(value);
}
QString text(const QString& value) {
    return value;
}
// Eight hex digits padded with zeros, alpha first: opaque red gives Color(0xffff0000).
QString text(const QColor& value) {
    return QStringLiteral("Color(0x%1)").arg(value.rgba(), 8, 16, QLatin1Char('0'));
}
template <typename E>
requires std::is_enum_v<E> QString text(E value) {
    return enumName(value);
}
// Stands after the other overloads because the inner call must find them: for an int, only those
// declared above this template are considered.
template <typename T> QString text(const std::optional<T>& value) {
    return value ? text(*value) : QStringLiteral("null");
}

} // namespace

// Values are neither quoted nor escaped, so a name containing a comma looks like two fields, and a
// text "null" looks like an unset one.
QString SettingsState::toString() const {
    const QStringList fields{
        QStringLiteral("deviceName: ") + text(deviceName),
        QStringLiteral("port: ") + text(port),
        QStringLiteral("multicastScan: ") + text(multicastScan),
        QStringLiteral("mdnsScan: ") + text(mdnsScan),
        QStringLiteral("multicastGroup: ") + text(multicastGroup),
        QStringLiteral("multicastPort: ") + text(multicastPort),
        QStringLiteral("fullNetScan: ") + text(fullNetScan),
        QStringLiteral("scanIpRange: ") + text(scanIpRange),
        QStringLiteral("themeMode: ") + text(themeMode),
        QStringLiteral("primaryColor: ") + text(primaryColor),
        QStringLiteral("locale: ") + text(locale),
        QStringLiteral("autostart: ") + text(autostart),
        QStringLiteral("closeToTray: ") + text(closeToTray),
        QStringLiteral("filePreviews: ") + text(filePreviews),
        QStringLiteral("gridView: ") + text(gridView),
        QStringLiteral("defaultWebcamId: ") + text(defaultWebcamId),
        QStringLiteral("highQuality: ") + text(highQuality),
        QStringLiteral("limitPreviewTo720p: ") + text(limitPreviewTo720p),
        QStringLiteral("frameRate: ") + text(frameRate),
        QStringLiteral("previewCodec: ") + text(previewCodec),
        QStringLiteral("fullScreen: ") + text(fullScreen),
        QStringLiteral("keepLocalCopies: ") + text(keepLocalCopies),
        QStringLiteral("previewMirror: ") + text(previewMirror),
        QStringLiteral("blockUnpaired: ") + text(blockUnpaired),
        QStringLiteral("hideUnpaired: ") + text(hideUnpaired),
        QStringLiteral("hideDeviceTypes: ") + text(hideDeviceTypes),
    };
    return QStringLiteral("SettingsState(") + fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}

#include "ui/IconFont.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <fontconfig/fontconfig.h>

namespace {

// Where Debian's fonts-material-design-icons-iconfont puts the font, under the data folders.
constexpr auto trueTypeFile = "fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
constexpr auto webCopies = "/fonts/woff/material-design-icons-iconfont/*";

} // namespace

std::optional<QString> useIconFontFile() {
    const QString trueType =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QString::fromLatin1(trueTypeFile));
    if (trueType.isEmpty())
        return std::nullopt;
    // The web copies beside the same data folder; the system's own configuration otherwise.
    const QString dataFolder = trueType.chopped(qsizetype(qstrlen(trueTypeFile)) + 1);
    const QByteArray rule = "<fontconfig><selectfont><rejectfont><glob>" +
                            (dataFolder + QLatin1String(webCopies)).toHtmlEscaped().toUtf8() +
                            "</glob></rejectfont></selectfont></fontconfig>";
    FcConfig* config = FcInitLoadConfig();
    if (!config)
        return QStringLiteral("The font configuration cannot be read; the icon font is used as listed");
    std::optional<QString> failure;
    if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rule.constData()), FcTrue) &&
        FcConfigBuildFonts(config))
        FcConfigSetCurrent(config);
    else
        failure = QStringLiteral("The fonts cannot be listed without the icon font's web copies");
    // The current configuration holds its own reference.
    FcConfigDestroy(config);
    return failure;
}

#include "ui/settings/SystemDescription.h"

#include "core/ControlCharacters.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>

namespace {

// Longer values are of no use on one line of the info screen.
constexpr qsizetype maxValueLength = 200;

// A value of the file: a quoted one loses its quotes (and in double quotes its backslash escapes);
// nothing for an unterminated quote.
std::optional<QString> unquote(QStringView raw) {
    if (raw.isEmpty() || (raw.front() != u'"' && raw.front() != u'\''))
        return raw.toString();
    const QChar quote = raw.front();
    QString value;
    for (qsizetype i = 1; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == quote)
            return i == raw.size() - 1 ? std::optional(value) : std::nullopt;
        if (c == u'\\' && quote == u'"' && i + 1 < raw.size()) {
            value += raw[++i];
            continue;
        }
        value += c;
    }
    return std::nullopt;
}

QString valueText(const QVariant& value) {
    if (value.typeId() == QMetaType::QVariantMap)
        return mapText(value.toMap());
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        QString text = QString::number(number, 'g', 15);
        if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
            text += QStringLiteral(".0");
        return text;
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (!value.isValid())
        return QStringLiteral("null");
    return value.toString();
}

// "{first: a, second: b}" in that order, the numbers as fractional ones.
QString pairText(const char* first, double a, const char* second, double b) {
    return QLatin1Char('{') + QLatin1String(first) + QStringLiteral(": ") + valueText(a) +
           QStringLiteral(", ") + QLatin1String(second) + QStringLiteral(": ") + valueText(b) +
           QLatin1Char('}');
}

} // namespace

QMap<QString, QString> OsRelease::parse(const QString& text) {
    QMap<QString, QString> values;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        const qsizetype equals = trimmed.indexOf(u'=');
        if (equals <= 0)
            continue;
        if (const std::optional<QString> value = unquote(trimmed.mid(equals + 1)))
            values.insert(trimmed.left(equals).toString(), withoutControlCharacters(*value, maxValueLength));
    }
    return values;
}

OsRelease OsRelease::read(const QStringList& files) {
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The file is a few hundred bytes; a larger one is not an os-release file.
        const QMap<QString, QString> values = parse(QString::fromUtf8(file.read(64 * 1024)));
        const QString name = values.value(QStringLiteral("NAME"));
        if (name.isEmpty())
            continue;
        QString version = values.value(QStringLiteral("VERSION"));
        if (version.isEmpty())
            version = values.value(QStringLiteral("VERSION_ID"));
        return {name, version};
    }
    return {QStringLiteral("Linux"), QSysInfo::kernelVersion()};
}

QString mapText(const QVariantMap& map) {
    QStringList entries;
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
        entries.append(entry.key() + QStringLiteral(": ") + valueText(entry.value()));
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QVariantMap deviceInformationMap() {
    return {
        {QStringLiteral("kernelType"), QSysInfo::kernelType()},
        {QStringLiteral("kernelVersion"), QSysInfo::kernelVersion()},
        {QStringLiteral("cpuArchitecture"), QSysInfo::currentCpuArchitecture()},
        {QStringLiteral("productType"), QSysInfo::productType()},
        {QStringLiteral("productVersion"), QSysInfo::productVersion()},
        {QStringLiteral("prettyProductName"), QSysInfo::prettyProductName()},
        {QStringLiteral("hostName"), withoutControlCharacters(QSysInfo::machineHostName(), maxValueLength)}};
}

QStringList displayTexts() {
    QStringList lines;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (qsizetype index = 0; index < screens.size(); ++index) {
        const QScreen* screen = screens[index];
        const QRect geometry = screen->geometry();
        const QRect available = screen->availableGeometry();
        const QStringList parts{
            QStringLiteral("id: ") + QString::number(index),
            QStringLiteral("name: ") + withoutControlCharacters(screen->name(), maxValueLength),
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

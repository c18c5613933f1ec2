#include "session/model/BoundedText.h"

#include "core/wire/FormatError.h"

QString parseBoundedText(const QJsonValue& value, int maxCodePoints, bool emptyAllowed) {
    if (!value.isString())
        throw FormatError("Invalid bounded text");
    const QString text = value.toString();
    const QList<uint> codePoints = text.toUcs4();
    if ((codePoints.isEmpty() && !emptyAllowed) || codePoints.size() > maxCodePoints)
        throw FormatError("Invalid bounded text");
    for (const uint codePoint : codePoints) {
        if (codePoint < 32 || codePoint == 127)
            throw FormatError("Invalid bounded text");
    }
    return text;
}

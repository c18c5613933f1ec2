#include "session/model/BoundedText.h"

#include "core/wire/FormatError.h"

QString parseBoundedText(const QJsonValue& value, int maxCodePoints, bool emptyAllowed) {
    if (!value.isString())
        throw FormatError("Invalid bounded text");
    const QString text = value.toString();
    // A lone surrogate (a JSON escape can make one) is no Unicode text and has no UTF-8 form.
    if (!QStringView(text).isValidUtf16())
        throw FormatError("Invalid bounded text");
    const QList<uint> codePoints = text.toUcs4();
    if ((codePoints.isEmpty() && !emptyAllowed) || codePoints.size() > maxCodePoints)
        throw FormatError("Invalid bounded text");
    for (const uint codePoint : codePoints) {
        if (codePoint < 32 || codePoint == 127)
            throw FormatError("Invalid bounded text");
    }
    return text;
}

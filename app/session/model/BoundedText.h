#pragma once

#include <QJsonValue>
#include <QString>

// A name or line read from a peer's message: a JSON text of at most maxCodePoints Unicode code
// points, none of them a control character (below 32, or 127) or a lone surrogate, and not empty
// unless emptyAllowed; else "Invalid bounded text".
QString parseBoundedText(const QJsonValue& value, int maxCodePoints, bool emptyAllowed = false);

#pragma once

#include <QJsonValue>
#include <QString>

// A name read from a peer's message: a JSON text of 1 to maxCodePoints Unicode code points, none of
// them a control character (below 32, or 127); else "Invalid bounded text".
QString parseBoundedText(const QJsonValue& value, int maxCodePoints);

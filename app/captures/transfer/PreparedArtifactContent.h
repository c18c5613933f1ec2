#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

class JsonWriter;

// One part in the prepare reply: either already committed on the controller (no token), or to be
// uploaded once with the one-use token.
struct PreparedArtifactContent {
    bool committed = false;
    std::optional<QString> uploadToken;

    friend bool operator==(const PreparedArtifactContent&, const PreparedArtifactContent&) = default;
};

PreparedArtifactContent parsePreparedArtifactContent(const QJsonValue& value);
void writePreparedArtifactContent(JsonWriter& out, const PreparedArtifactContent& content);
QByteArray preparedArtifactContentToJson(const PreparedArtifactContent& content);

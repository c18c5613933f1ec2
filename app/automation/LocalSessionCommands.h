#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

class Container;

// The automation channel's commands of the local webcam session, as its live page drives it: start,
// photo, start and stop of a recording, webcam switch, preview quality, end; and the list of records.
class LocalSessionCommands {
public:
    explicit LocalSessionCommands(Container& container);

    // Whether the command is one of these.
    static bool handles(const QString& name);
    // Throws std::invalid_argument for a missing or malformed argument; the session's refusals as
    // ApiError.
    QCoro::Task<QJsonObject> run(QString name, QJsonObject command);

private:
    QJsonObject localSession() const;
    QJsonObject records() const;

    Container& container_;
};

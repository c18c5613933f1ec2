#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

class Container;

// The automation channel's session buttons, as the live screens press them: start viewing a paired
// device, photo, start and stop a recording, switch camera, change the preview, end, and the state of
// the session viewed. Each answers a JSON object; refusals fail with the stable code.
class SessionCommands {
public:
    explicit SessionCommands(Container& container);

    // Whether the command is one of these.
    static bool handles(const QString& name);
    QCoro::Task<QJsonObject> run(QString name, QJsonObject command);

private:
    QCoro::Task<QJsonObject> startSession(QString fingerprint);
    QCoro::Task<QJsonObject> switchCamera(std::optional<QString> cameraId);
    QJsonObject sessionState() const;

    Container& container_;
};

#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

class Container;

// The automation channel's commands of the settings screens, worked as the user works them: the
// port and discovery dialog's OK and the reset of the network log and info screen, through the
// screens' own view models once they are handed to QML.
class SettingsCommands {
public:
    explicit SettingsCommands(Container& container);

    // Whether the command is one of these.
    static bool handles(const QString& name);
    // Throws std::invalid_argument for a missing argument, std::runtime_error when the screens are
    // not there or an action did not end in time.
    QCoro::Task<QJsonObject> run(QString name, QJsonObject command);

private:
    QJsonObject settingsScreen() const;
    QCoro::Task<QJsonObject> saveNetworkSettings(QJsonObject command);
    QCoro::Task<QJsonObject> resetAllData();

    Container& container_;
};

#pragma once

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <optional>

class Container;

// The automation channel's commands of the device screens, worked as the user works them: a typed
// address looked up in the add-device dialog, the confirmation that pairing then asks for, the
// messages pairing shows, and the Devices tab's rows, edit and unpair.
class DeviceScreenCommands {
public:
    explicit DeviceScreenCommands(Container& container);

    // Whether the command is one of these.
    static bool handles(const QString& name);
    // Throws std::invalid_argument for a missing or malformed argument.
    QCoro::Task<QJsonObject> run(QString name, QJsonObject command);

private:
    struct Confirmation {
        int ticket;
        QString alias;
    };

    QCoro::Task<QJsonObject> lookUpAddress(QString address);
    QJsonObject answerConfirmation(bool confirmed);
    QJsonObject editPairedDevice(const QString& fingerprint, const QString& name);
    QCoro::Task<QJsonObject> unpairDevice(QString fingerprint);

    Container& container_;
    // What the pairing overlay would show; kept from the page model's signals.
    QObject watcher_;
    std::optional<Confirmation> confirmation_;
    QJsonArray messages_;
};

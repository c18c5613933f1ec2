#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <utility>

// What the server reads of this installation at every start: its certificate, and the names and port
// to start with.
class ServerSetup {
public:
    virtual ~ServerSetup() = default;

    // This device's certificate and key.
    virtual std::pair<QSslCertificate, QSslKey> identity() const = 0;
    // The name used when the given one is blank.
    virtual QString defaultDeviceName() const = 0;
    // The settings' device name and port, for starts without explicit values.
    virtual std::pair<QString, int> settings() const = 0;
};

#pragma once

#include "net/server/ServerSetup.h"

class Container;

// Our identity's certificate and the settings' name and port, read from the container at every start.
class ServerWiring : public ServerSetup {
public:
    explicit ServerWiring(Container* in)
        : in_(in) {}

    std::pair<QSslCertificate, QSslKey> identity() const override;
    QString defaultDeviceName() const override;
    std::pair<QString, int> settings() const override;

private:
    Container* in_;
};

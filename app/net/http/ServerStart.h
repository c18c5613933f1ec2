#pragma once

#include <QString>

// What one start of the server tells its route groups: the announced name, our fingerprint and the
// bound port, which their replies use.
struct ServerStart {
    QString alias;
    QString fingerprint;
    int port = 0;
};

#pragma once

#include <QObject>

// A hello being sent to one endpoint; other callers for that endpoint wait for `finished`.
class HelloFlight : public QObject {
    Q_OBJECT
public:
    bool done = false;

Q_SIGNALS:
    void finished();
};

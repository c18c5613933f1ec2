#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the system's requests to end the process (SIGTERM, SIGINT, SIGHUP) into a signal on the event
// loop, so the program ends through its normal path instead of dying mid-write. Each kind is caught
// once; a repeated signal gets the default handling. One instance at a time; the default handling is
// restored when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void readPending();

    QSocketNotifier* notifier_ = nullptr;
};

#pragma once

#include "e2e/controller/ProgramInstance.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <chrono>
#include <memory>

// Two real programs on loopback, each with its own data folders and two synthetic cameras: A (the
// viewer) paired with B (the host), as their pairing pages do it.
class PairedPrograms {
public:
    // Starts both, with `added` on top of each one's environment, and pairs them; what failed, with
    // what the programs wrote, or empty when they are paired.
    QCoro::Task<QString> start(QString program, QProcessEnvironment added = QProcessEnvironment(),
                               std::chrono::milliseconds startLimit = ProgramInstance::startLimit);

    // A's outgoing session as its automation channel shows it; empty when there is none.
    QCoro::Task<QJsonObject> viewerSession();

    // Asks both to end as the system does; the output of one that did not end cleanly, empty when
    // both did.
    QString stop();

    std::unique_ptr<ProgramInstance> viewer;
    std::unique_ptr<ProgramInstance> host;
    QString hostFingerprint;
};

#pragma once

#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

// A D-Bus daemon of the test's own, reached by named connections that go when it does. Fake system
// services (logind, firewalld) register on it under their real names.
class PrivateBus {
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus() {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.kill();
            daemon_.waitForFinished();
        }
    }

    // False when no dbus-daemon is installed (the caller skips) or it did not come up.
    bool start() {
        const QString busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (busDaemon.isEmpty() || !folder_.isValid())
            return false;
        address_ = QStringLiteral("unix:path=") + folder_.filePath(QStringLiteral("bus"));
        // The daemon prints its address once it listens; its socket file stands a moment earlier, when
        // a connection would still be refused.
        daemon_.start(busDaemon,
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                       QStringLiteral("--address=") + address_, QStringLiteral("--print-address")});
        return daemon_.waitForStarted() &&
               waitUntil([this] { return daemon_.canReadLine() || daemon_.state() == QProcess::NotRunning; },
                         20000) &&
               daemon_.state() == QProcess::Running;
    }

    QDBusConnection connect(const QString& name) {
        names_.append(name);
        return QDBusConnection::connectToBus(address_, name);
    }

    const QString& address() const { return address_; }

private:
    QTemporaryDir folder_;
    QString address_;
    QProcess daemon_;
    QStringList names_;
};

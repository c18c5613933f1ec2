#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>

// A small logind for a private bus: Inhibit hands out the write end of a pipe and keeps the read end,
// which reports a hang-up once every copy of the write end is closed; PrepareForSleep is sent on
// request. Register it at "/org/freedesktop/login1" under "org.freedesktop.login1".
class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLogind() override;

    // Each Inhibit call as "what|who|why|mode".
    QStringList calls;
    // Refuse Inhibit with AccessDenied.
    bool denying = false;

    // Whether the last lock handed out is still open somewhere.
    bool lockOpen() const;
    // Sends PrepareForSleep(start) from `bus`, the connection it is registered on.
    static void prepareForSleep(QDBusConnection& bus, bool start);

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode);

private:
    void closeReadEnd();
    int readEnd_ = -1;
};

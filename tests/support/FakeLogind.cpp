/*
 * Plays logind's lock and sleep signal with one pipe per granted lock: the caller gets the write
 * end, the read end stays here, and polling it tells whether the lock is still held. Only the
 * latest lock is tracked.
 */
#include "support/FakeLogind.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

FakeLogind::~FakeLogind() {
    closeReadEnd();
}

bool FakeLogind::lockOpen() const {
    pollfd watched{readEnd_, POLLIN, 0};
    // A hang-up is reported without being asked for, so 0 means that a write end is still open. A
    // descriptor of -1 would give 0 too, hence the first check.
    return readEnd_ >= 0 && ::poll(&watched, 1, 0) == 0;
}

void FakeLogind::prepareForSleep(QDBusConnection& bus, bool start) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << start;
    bus.send(signal);
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString& what, const QString& who, const QString& why,
                                            const QString& mode) {
    calls.append(QStringList{what, who, why, mode}.join(u'|'));
    if (denying) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Permission denied"));
        return QDBusUnixFileDescriptor();
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return QDBusUnixFileDescriptor();
    // Reached only with a new pipe in hand, so a refused or failed call leaves the earlier lock
    // tracked.
    closeReadEnd();
    readEnd_ = ends[0];
    // The descriptor sent holds a copy of its own.
    const QDBusUnixFileDescriptor lock(ends[1]);
    ::close(ends[1]);
    return lock;
}

void FakeLogind::closeReadEnd() {
    if (readEnd_ >= 0)
        ::close(readEnd_);
    readEnd_ = -1;
}

#pragma once

#include <QObject>

// Whether the client that sent a request is still there to take the reply. The connection marks it
// gone when its socket closes (or the connection ends) before the reply went out, so a handler that
// waits long, for a user's answer for instance, can stop waiting for nobody.
class ClientPresence : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isGone() const { return gone_; }

    // Connection side; only the first call is heard.
    void markGone() {
        if (gone_)
            return;
        gone_ = true;
        QMetaObject::invokeMethod(this, &ClientPresence::gone, Qt::QueuedConnection);
    }

Q_SIGNALS:
    // From the event loop, never inside the connection's own teardown.
    void gone();

private:
    bool gone_ = false;
};

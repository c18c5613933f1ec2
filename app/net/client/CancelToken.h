#pragma once

#include <QObject>

// Lets a caller stop a request it started: cancelling is sticky and heard at once by the request.
class CancelToken : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void cancel();
    bool isCancelled() const { return cancelled_; }

Q_SIGNALS:
    void cancelled();

private:
    bool cancelled_ = false;
};

#pragma once

#include <QObject>
#include <QString>

// Lets a caller stop a request it started: cancelling is sticky and heard at once by the request.
class CancelToken : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void cancel() { cancelWith({}); }
    // The reason of the first cancel stays: whoever holds the token can tell why its requests stopped.
    void cancelWith(const QString& reason);
    bool isCancelled() const { return cancelled_; }
    const QString& reason() const { return reason_; }

Q_SIGNALS:
    void cancelled();

private:
    bool cancelled_ = false;
    QString reason_;
};

#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>
#include <stdexcept>

// The body of one request, streamed: the connection appends what arrives and stops reading from
// the socket while the handler has not taken what is buffered (back-pressure), so a large upload
// never sits in memory. Lives as long as whoever holds the request.
class RequestBody : public QObject {
    Q_OBJECT
public:
    // Thrown by read when the body cannot be completed (connection lost, too slow, malformed).
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // declaredLength: the content-length header, absent for chunked bodies.
    explicit RequestBody(std::optional<quint64> declaredLength, bool expectsContinue);

    std::optional<quint64> declaredLength() const { return declaredLength_; }

    // The next piece of the body (everything buffered so far), or nothing once the body has ended.
    QCoro::Task<std::optional<QByteArray>> read();

    // The handler wants no more of the body: the rest is not read and the connection closes after
    // the reply. A read that waits, or any later one, throws Failure.
    void cancel();

    bool isComplete() const { return complete_ && buffer_.isEmpty(); }
    bool isCancelled() const { return cancelled_; }
    bool isFailed() const { return !failure_.isEmpty(); }
    qint64 buffered() const { return buffer_.size(); }
    quint64 received() const { return received_; }

    // Connection side.
    void append(const char* data, qsizetype size);
    // The same for bytes the connection holds in an array of their own, which the body then shares
    // rather than copies while nothing else is buffered.
    void append(const QByteArray& bytes);
    void finish();
    void fail(const QString& reason);
    // True once the handler asked for body bytes: a client waiting for "100 Continue" gets it then.
    bool wanted() const { return wanted_; }
    bool expectsContinue() const { return expectsContinue_; }

Q_SIGNALS:
    // The handler took what was buffered or started waiting: the connection may read more.
    void drained();
    // Queued: new bytes, the end or a failure is there for a waiting reader.
    void changed();

private:
    void notifyReader();

    std::optional<quint64> declaredLength_;
    bool expectsContinue_;
    QByteArray buffer_;
    // The piece last handed to the reader. Once the reader has let go of it, its storage takes the
    // next bytes: a long body then cycles through two buffers, instead of growing a fresh one (copy
    // by copy, in memory the system must map and zero-fill) for every piece.
    QByteArray lent_;
    quint64 received_ = 0;
    bool complete_ = false;
    bool cancelled_ = false;
    bool wanted_ = false;
    // A reader waits for `changed`: only then is there anyone to resume.
    bool waiting_ = false;
    bool notifyPending_ = false;
    QString failure_;
};

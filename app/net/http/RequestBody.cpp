#include "net/http/RequestBody.h"

#include <QCoroSignal>

RequestBody::RequestBody(std::optional<quint64> declaredLength, bool expectsContinue)
    : declaredLength_(declaredLength)
    , expectsContinue_(expectsContinue) {}

QCoro::Task<std::optional<QByteArray>> RequestBody::read() {
    while (true) {
        if (cancelled_)
            throw Failure("request body cancelled");
        if (!buffer_.isEmpty()) {
            QByteArray piece;
            piece.swap(buffer_);
            lent_ = piece;
            Q_EMIT drained();
            co_return piece;
        }
        if (!failure_.isEmpty())
            throw Failure(failure_.toStdString());
        if (complete_)
            co_return std::nullopt;
        wanted_ = true;
        waiting_ = true;
        Q_EMIT drained();
        co_await qCoro(this, &RequestBody::changed);
        waiting_ = false;
    }
}

void RequestBody::cancel() {
    if (cancelled_)
        return;
    cancelled_ = true;
    buffer_.clear();
    lent_.clear();
    // A reader waiting for the next piece learns of it now, not when the connection ends.
    notifyReader();
}

void RequestBody::append(const char* data, qsizetype size) {
    if (cancelled_)
        return;
    if (buffer_.isEmpty() && lent_.isDetached()) {
        buffer_.swap(lent_);
        buffer_.resize(0); // keeps the capacity
        lent_.clear();
    }
    buffer_.append(data, size);
    received_ += quint64(size);
    notifyReader();
}

void RequestBody::append(const QByteArray& bytes) {
    if (cancelled_ || !buffer_.isEmpty()) {
        append(bytes.constData(), bytes.size());
        return;
    }
    buffer_ = bytes;
    received_ += quint64(bytes.size());
    notifyReader();
}

void RequestBody::finish() {
    complete_ = true;
    lent_.clear();
    notifyReader();
}

void RequestBody::fail(const QString& reason) {
    if (complete_ || !failure_.isEmpty())
        return;
    failure_ = reason;
    lent_.clear();
    notifyReader();
}

// Readers are resumed from the event loop, never from inside the connection's parsing. A reader that
// does not wait finds the news when it reads next: nothing is posted for it (a request without a body
// would otherwise cost a turn of the event loop for its end).
void RequestBody::notifyReader() {
    if (notifyPending_ || !waiting_)
        return;
    notifyPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            notifyPending_ = false;
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}

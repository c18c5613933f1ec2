#include "session/host/BoundedRequest.h"

#include "net/client/CancelToken.h"

#include <QTimer>

QCoro::Task<PeerReply> sendWithin(PeerHttpClient& client, std::chrono::milliseconds limit, QByteArray method,
                                  QUrl url, QList<QPair<QByteArray, QByteArray>> headers, QByteArray body) {
    CancelToken cancel;
    // The token is the timer's context: the pending time-out goes with it when the request ends first.
    QTimer::singleShot(limit, &cancel, [&cancel] { cancel.cancel(); });
    co_return co_await client.send(std::move(method), std::move(url), std::move(headers), std::move(body),
                                   &cancel);
}

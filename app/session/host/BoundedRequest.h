#pragma once

#include "net/client/PeerHttpClient.h"

#include <chrono>

// A request to a peer that gives up after `limit`, whatever the client's own bounds are: a peer that
// never answers cannot keep it, or anything waiting for it, forever. Failures are those of
// PeerHttpClient::send (the time-out one as cancelled).
QCoro::Task<PeerReply> sendWithin(PeerHttpClient& client, std::chrono::milliseconds limit, QByteArray method,
                                  QUrl url, QList<QPair<QByteArray, QByteArray>> headers, QByteArray body);

#pragma once

#include "core/wire/EnumNames.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

struct Device;
struct PeerReply;

// The discovery and pairing routes a client calls.
enum class ApiRoute { hello, info, pair, show };

template <> struct EnumNames<ApiRoute> {
    static constexpr std::array<const char*, 4> names{"hello", "info", "pair", "show"};
};

// "/korvel/zentar/" followed by the route's name.
QString apiRoutePath(ApiRoute route);
// https://<host>:<port><path>, an IPv6 host in brackets.
QUrl httpsUrl(const QString& host, int port, const QString& path);
QUrl apiRouteUrl(ApiRoute route, const QString& ip, int port);
QUrl apiRouteUrl(ApiRoute route, const Device& device);

QString controllerSessionPath(const QString& sessionId);
QString controllerSessionStatePath(const QString& sessionId);

// The headers by which a paired device proves itself: our pair id at the peer, our fingerprint, and
// the bearer token when there is one.
QList<QPair<QByteArray, QByteArray>> peerAuthHeaders(const QString& pairId, const QString& ownFingerprint,
                                                     const std::optional<QString>& token = std::nullopt);

// One line for the screens: "[status] message" or "[status/code] message" from an error reply whose
// body is a JSON object with a text "message" (and maybe a text "code"), or its plain text otherwise.
QString describePeerError(const PeerReply& reply);

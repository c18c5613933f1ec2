#pragma once

#include "net/http/ClientPresence.h"
#include "net/http/RequestBody.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QUrlQuery>
#include <memory>

// One request as a handler sees it: the head is complete, the body streams (see RequestBody).
struct HttpRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case, in arrival order
    QHostAddress remoteAddress;
    quint16 remotePort = 0;
    // The certificate the client presented in the TLS handshake (null when it offered none).
    QSslCertificate peerCertificate;
    // Path parameters bound by the router ("sessionId" -> value).
    QHash<QString, QString> params;
    std::shared_ptr<RequestBody> body;
    // Told when the client goes away before the reply went out.
    std::shared_ptr<ClientPresence> client = std::make_shared<ClientPresence>();

    // The first header of that name (lower case), or a null array.
    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers)
            if (key == name)
                return value;
        return {};
    }
};

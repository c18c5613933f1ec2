#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// One reply of the HTTPS server: status, header lines (names in lower case) and a whole body.
// The connection adds content-length and connection itself.
struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // A plain-text reply, as the server gives for requests it cannot route or serve.
    static HttpResponse text(int status, const QByteArray& text) {
        return HttpResponse{
            status,
            {{QByteArrayLiteral("content-type"), QByteArrayLiteral("text/plain; charset=utf-8")}},
            text};
    }

    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers)
            if (key == name)
                return value;
        return {};
    }
};

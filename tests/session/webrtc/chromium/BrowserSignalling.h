#pragma once

#include "session/webrtc/PeerConnection.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;
class QUrl;

// What the browser's page (receiver.html) and a test exchange, and the plain HTTP server on the
// namespace address that serves the page and carries it: one request per connection. The page posts
// what it learns (its codecs, its description, its candidates, its statistics, its errors) and polls
// for what the test gives it (a description, candidates).
class BrowserSignalling : public QObject {
public:
    BrowserSignalling();

    // Listens on the namespace address; false without the page or without that address.
    bool listen();
    // The page's address with `query` (codec=h264|vp8&offerer=us|browser).
    QString pageUrl(const QString& query) const;

    // Whether the codecs the page said it can receive include `codec` (H.264: packetization mode 1,
    // constrained baseline at level 3.1).
    bool canReceive(PreviewCodec codec) const;
    // The exchange so far and the browser's last log lines, for a failure message.
    QString describe(const QString& browserLog) const;

    QJsonArray capabilities;
    // The descriptions, whichever side makes them.
    QString offer;
    QString answer;
    // {candidate, sdpMid, sdpMLineIndex} as the page posts them and takes them.
    QList<QJsonObject> browserCandidates;
    QJsonArray ourCandidates;
    // The page's last report: framesDecoded, mimeType, frameWidth, frameHeight, connectionState, ...
    QJsonObject stats;
    QStringList errors;

private:
    void read(QTcpSocket* socket);
    void route(QTcpSocket* socket, const QByteArray& method, const QUrl& url, const QJsonObject& body);

    QTcpServer server_;
    QByteArray page_;
    QHash<QTcpSocket*, QByteArray> pending_;
};

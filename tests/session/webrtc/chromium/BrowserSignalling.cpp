/*
 * A small HTTP server that hands out one page and keeps what is posted to it in public members,
 * where the test reads it and leaves its own answers. Bytes collect per socket in `read` until a
 * request is whole, `route` then acts on it, and `respond` answers and closes the connection.
 * Everything happens in the event loop, so a test must let that run while it waits. `listen` has
 * to come before `pageUrl`, which needs the port.
 */
#include "session/webrtc/chromium/BrowserSignalling.h"

#include "session/webrtc/chromium/BrowserNamespace.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

namespace {

// A 204 reply may carry no body, so it gets no content headers either. The disconnect waits until
// the written bytes are sent, and the socket then deletes itself through the handler set in the
// constructor.
void respond(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& type = "text/plain") {
    const QByteArray reason = status == 200 ? "OK" : status == 204 ? "No Content" : "Error";
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    if (status != 204)
        head += "Content-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    socket->write(head + (status == 204 ? QByteArray() : body));
    socket->disconnectFromHost();
}

void respondJson(QTcpSocket* socket, const QJsonObject& object) {
    respond(socket, 200, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json");
}

} // namespace

BrowserSignalling::BrowserSignalling() {
    // A page that can't be read leaves `page_` empty, which `listen` reports as false.
    QFile file(sourcePath(QStringLiteral("tests/session/webrtc/chromium/receiver.html")));
    if (file.open(QIODevice::ReadOnly))
        page_ = file.readAll();
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so all of them are taken.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool BrowserSignalling::listen() {
    // No port is given, so the system picks a free one.
    return !page_.isEmpty() && server_.listen(QHostAddress(QString::fromLatin1(browserNamespaceAddress)));
}

QString BrowserSignalling::pageUrl(const QString& query) const {
    return QStringLiteral("http://%1:%2/receiver.html?%3")
        .arg(QString::fromLatin1(browserNamespaceAddress))
        .arg(server_.serverPort())
        .arg(query);
}

bool BrowserSignalling::canReceive(PreviewCodec codec) const {
    for (const QJsonValue& value : capabilities) {
        const QJsonObject entry = value.toObject();
        const QString mime = entry.value(QStringLiteral("mimeType")).toString();
        const QString fmtp = entry.value(QStringLiteral("sdpFmtpLine")).toString();
        if (codec == PreviewCodec::vp8 && mime.compare(u"video/VP8", Qt::CaseInsensitive) == 0)
            return true;
        // The parameters are searched as text, so others may stand around them. A browser can list
        // H.264 several times, for example with packetization-mode=0 first, so an entry that
        // doesn't fit only moves the loop on.
        if (codec == PreviewCodec::h264 && mime.compare(u"video/H264", Qt::CaseInsensitive) == 0 &&
            fmtp.contains(u"packetization-mode=1") && fmtp.contains(u"profile-level-id=42e01f"))
            return true;
    }
    return false;
}

QString BrowserSignalling::describe(const QString& browserLog) const {
    // All five values go into one arg call, which keeps percent signs in the log or the
    // descriptions from being taken as placeholders.
    return QStringLiteral("stats %1\nerrors %2\noffer %3\nanswer %4\nbrowser log:\n%5")
        .arg(QString::fromUtf8(QJsonDocument(stats).toJson(QJsonDocument::Compact)), errors.join(u'\n'),
             offer, answer, browserLog);
}

// Called for each piece that arrives; an incomplete request stays in `pending_` for the next call.
void BrowserSignalling::read(QTcpSocket* socket) {
    QByteArray& buffer = pending_[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> request = lines.front().trimmed().split(' ');
    // Without a Content-Length header the request is complete at the blank line, as with a plain
    // GET.
    qsizetype length = 0;
    for (const QByteArray& line : lines.mid(1)) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    // The 4 is the blank line's own bytes: a header ending at 100 with a length of 20 needs 124
    // bytes.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    // The body is taken out first, because `buffer` refers to the entry that the next line
    // removes.
    const QByteArray body = buffer.mid(headerEnd + 4, length);
    pending_.remove(socket);
    if (request.size() < 2) {
        respond(socket, 400, {});
        return;
    }
    // A body that isn't a JSON object arrives in `route` as an empty object.
    route(socket, request[0], QUrl(QString::fromLatin1(request[1])), QJsonDocument::fromJson(body).object());
}

void BrowserSignalling::route(QTcpSocket* socket, const QByteArray& method, const QUrl& url,
                              const QJsonObject& body) {
    const QString path = url.path();
    if (method == "GET" && path == u"/receiver.html")
        return respond(socket, 200, page_, "text/html; charset=utf-8");
    if (method == "GET" && (path == u"/offer" || path == u"/answer")) {
        const QString& description = path == u"/offer" ? offer : answer;
        // 204 tells the polling page that there is no description yet.
        if (description.isEmpty())
            return respond(socket, 204, {});
        return respondJson(socket, {{QStringLiteral("sdp"), description}});
    }
    if (method == "GET" && path == u"/candidates") {
        // `from` is the index of the first candidate wanted: with three in the list, from=2
        // returns just the third. Without it the count starts at 0. Indexes stay valid only while
        // the test appends.
        const int from = QUrlQuery(url).queryItemValue(QStringLiteral("from")).toInt();
        QJsonArray news;
        for (qsizetype i = from; i < ourCandidates.size(); ++i)
            news.append(ourCandidates.at(i));
        return respondJson(socket, {{QStringLiteral("candidates"), news}});
    }
    if (method == "POST") {
        // A later post replaces the earlier value, except for candidates and errors, which pile up
        // in order of arrival.
        if (path == u"/capabilities")
            capabilities = body.value(QStringLiteral("codecs")).toArray();
        else if (path == u"/offer")
            offer = body.value(QStringLiteral("sdp")).toString();
        else if (path == u"/answer")
            answer = body.value(QStringLiteral("sdp")).toString();
        else if (path == u"/candidate")
            browserCandidates.append(body);
        else if (path == u"/stats")
            stats = body;
        else if (path == u"/error")
            errors.append(body.value(QStringLiteral("message")).toString());
        else
            return respond(socket, 404, {});
        return respond(socket, 204, {});
    }
    respond(socket, 404, {});
}

/*
 * Serves JSON commands over a local socket, with a buffer for each connection. accept registers a
 * socket, receive collects its bytes and starts serve once a full line is there, and serve passes
 * lines one by one to answer, which turns the command's result or exception into a reply line. A
 * coroutine can outlast its connection or the channel, so it holds its own copy of alive_ and
 * checks it before touching members again.
 */
#include "automation/AutomationChannel.h"

#include "core/ConsoleLog.h"
#include "core/Loggers.h"
#include "core/wire/ApiError.h"
#include "core/wire/StrictJson.h"
#include "session/capture/CaptureErrors.h"

#include <QLocalSocket>
#include <exception>

namespace {

QByteArray failureLine(const QString& error) {
    return jsonText(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}}) + '\n';
}

} // namespace

AutomationChannel::AutomationChannel(Container& container, QObject* parent)
    : QObject(parent)
    , commands_(container) {
    // Must be set before listen, since the access rights are applied when the socket is created.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &AutomationChannel::accept);
}

AutomationChannel::~AutomationChannel() {
    *alive_ = false;
    // The server deletes its sockets after the connections are gone: they must not report back.
    for (QLocalSocket* socket : connections_.keys())
        disconnect(socket, nullptr, this, nullptr);
}

bool AutomationChannel::listen(const QString& path) {
    // A socket file left behind by a crashed run would otherwise make listen fail with the address
    // in use.
    QLocalServer::removeServer(path);
    if (!server_.listen(path)) {
        qCWarning(logInit).noquote() << withError(QStringLiteral("Automation channel not started"),
                                                  server_.errorString());
        return false;
    }
    qCInfo(logInit).noquote() << QStringLiteral("Automation channel listening on %1").arg(path);
    return true;
}

void AutomationChannel::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connections_.insert(socket, Connection{});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { receive(socket); });
        // Removing the entry tells a suspended serve not to write. The socket is emitting this
        // signal, so it is deleted later rather than here.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            connections_.remove(socket);
            socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected raise no new signal, so they are read
        // now.
        receive(socket);
    }
}

void AutomationChannel::receive(QLocalSocket* socket) {
    auto found = connections_.find(socket);
    if (found == connections_.end())
        return;
    found->buffer += socket->readAll();
    const qsizetype newline = found->buffer.indexOf('\n');
    // Measures the first line, or the whole buffer while no newline has come: 65536 bytes pass,
    // 65537 end the connection.
    if ((newline < 0 ? found->buffer.size() : newline) > lineLimit) {
        found->buffer.clear();
        socket->write(failureLine(QStringLiteral("command too long")));
        socket->disconnectFromServer();
        return;
    }
    // While serve is running, its loop picks up the new line itself; a second serve would mix up
    // the order of replies.
    if (newline >= 0 && !found->serving)
        serve(socket);
}

// Answers the complete lines of one connection in order, one command at a time.
QCoro::Task<void> AutomationChannel::serve(QLocalSocket* socket) {
    const std::shared_ptr<bool> alive = alive_;
    connections_[socket].serving = true;
    while (true) {
        // Looked up afresh on each round, because the hash may have changed during the wait and
        // left an older iterator invalid.
        auto found = connections_.find(socket);
        if (found == connections_.end())
            co_return;
        const qsizetype newline = found->buffer.indexOf('\n');
        if (newline < 0) {
            found->serving = false;
            co_return;
        }
        // With "{}\n[]\n" buffered, newline is 2: the line is "{}" and three bytes go, leaving
        // "[]\n" for the next round.
        const QByteArray line = found->buffer.left(newline);
        found->buffer.remove(0, newline + 1);
        const QByteArray reply = co_await answer(line);
        // The connection may have closed, or the channel gone, while the command ran.
        if (!*alive || !connections_.contains(socket))
            co_return;
        socket->write(reply);
        socket->flush();
    }
}

QCoro::Task<QByteArray> AutomationChannel::answer(QByteArray line) {
    QJsonObject command;
    try {
        command = readJsonObject(line, "not a JSON object");
    } catch (const FormatError& error) {
        co_return failureLine(error.message());
    }
    const std::shared_ptr<bool> alive = alive_;
    QString error;
    QJsonObject result;
    try {
        result = co_await commands_.run(command);
    } catch (const ApiError& failure) {
        error = failure.code();
    } catch (const CaptureFailure& failure) {
        error = failure.code();
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    // Comes before any further work; serve sees the same flag and drops the empty reply.
    if (!*alive)
        co_return QByteArray();
    if (!error.isEmpty()) {
        qCWarning(logInit).noquote() << withError(QStringLiteral("Automation command failed"), error);
        co_return failureLine(error);
    }
    result.insert(QStringLiteral("ok"), true);
    co_return jsonText(result) + '\n';
}

#include "automation/AutomationChannel.h"

#include "core/ConsoleLog.h"
#include "core/Loggers.h"

#include <QCoro/QCoroSignal>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QPointer>
#include <exception>

namespace {

QByteArray failureLine(const QString& error) {
    return QJsonDocument(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}})
               .toJson(QJsonDocument::Compact) +
           '\n';
}

} // namespace

AutomationChannel::AutomationChannel(Container& container, QObject* parent)
    : QObject(parent)
    , commands_(container) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &AutomationChannel::accept);
}

AutomationChannel::~AutomationChannel() {
    *alive_ = false;
}

bool AutomationChannel::listen(const QString& path) {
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
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        serve(socket);
    }
}

QCoro::Task<void> AutomationChannel::serve(QLocalSocket* socket) {
    const std::shared_ptr<bool> alive = alive_;
    QPointer<QLocalSocket> guard = socket;
    QByteArray buffer;
    while (*alive && guard && guard->state() == QLocalSocket::ConnectedState) {
        buffer += guard->readAll();
        const qsizetype newline = buffer.indexOf('\n');
        if (newline < 0) {
            if (buffer.size() > lineLimit) {
                guard->write(failureLine(QStringLiteral("command too long")));
                guard->disconnectFromServer();
                co_return;
            }
            co_await qCoro(guard.data(), &QLocalSocket::readyRead);
            continue;
        }
        const QByteArray line = buffer.left(newline);
        buffer.remove(0, newline + 1);
        const QByteArray reply = co_await answer(line);
        if (!*alive || !guard)
            co_return;
        guard->write(reply);
        guard->flush();
    }
}

QCoro::Task<QByteArray> AutomationChannel::answer(QByteArray line) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        co_return failureLine(QStringLiteral("not a JSON object"));
    const std::shared_ptr<bool> alive = alive_;
    QString error;
    QJsonObject result;
    try {
        result = co_await commands_.run(document.object());
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (!*alive)
        co_return QByteArray();
    if (!error.isEmpty()) {
        qCWarning(logInit).noquote() << withError(QStringLiteral("Automation command failed"), error);
        co_return failureLine(error);
    }
    result.insert(QStringLiteral("ok"), true);
    co_return QJsonDocument(result).toJson(QJsonDocument::Compact) + '\n';
}

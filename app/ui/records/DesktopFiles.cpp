#include "ui/records/DesktopFiles.h"

#include "ui/Loggers.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

void openWithDefaultProgram(const QString& path) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        qCWarning(logInterface).noquote() << "No program opened" << path;
}

QCoro::Task<bool> showInFileManager(QStringList paths) {
    if (paths.isEmpty())
        co_return false;
    QStringList uris;
    for (const QString& path : paths)
        uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call, 5'000));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher.reply();
    if (reply.type() == QDBusMessage::ReplyMessage)
        co_return true;
    qCInfo(logInterface).noquote() << "No file manager showed the files:" << reply.errorName();
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath()));
}

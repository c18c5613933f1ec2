/*
 * Hands files to desktop programs through GIO and to the file manager over the session bus. Paths
 * become encoded file URIs first, and when the bus call fails, the first function serves as the
 * second one's fallback.
 */
#include "ui/records/DesktopFiles.h"

#include "ui/Loggers.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QUrl>
#include <gio/gio.h>

bool openWithDefaultProgram(const QString& path) {
    // Asked of GIO rather than handed to xdg-open, which is started whether or not a program takes
    // the file and reports nothing back.
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    // GIO needs the error pointer to start as null. On failure it may fill it, and the error then
    // belongs to this function, which frees it after logging.
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.constData(), nullptr, &error))
        return true;
    qCWarning(logInterface).noquote()
        << "No program opened" << path << ":" << (error ? QString::fromUtf8(error->message) : QString());
    if (error)
        g_error_free(error);
    return false;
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
    // No answer within 5 seconds arrives as an error reply, so a silent file manager leads to the
    // fallback below instead of an endless wait.
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call, 5'000));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher.reply();
    if (reply.type() == QDBusMessage::ReplyMessage)
        co_return true;
    qCInfo(logInterface).noquote() << "No file manager showed the files:" << reply.errorName();
    // Only the first file's folder is opened: for /a/x.jpg and /b/y.jpg that is /a, with nothing
    // selected in it.
    co_return openWithDefaultProgram(QFileInfo(paths.first()).absolutePath());
}

#pragma once

#include "channel/MethodChannel.h"
#include "host/probe/MediaProbe.h"

#include <QHash>
#include <QPointer>
#include <QWindow>
#include <functional>

// The host's own native methods, answered on the application's behalf: window centring and z-order,
// the local IPv4 addresses, free disk space. Each call is answered exactly once; a name that is not in
// the table, compared exactly, gets a not-implemented reply.
class RunnerChannel {
public:
    using Method = std::function<void(const QCborValue& arguments, MethodChannel::Reply reply)>;

    // Installs the handler on the channel; both the channel and the window must outlive this object.
    RunnerChannel(MethodChannel& channel, QWindow& window);
    ~RunnerChannel();

    RunnerChannel(const RunnerChannel&) = delete;
    RunnerChannel& operator=(const RunnerChannel&) = delete;

    // Adds or replaces a method of the table.
    void addMethod(const QString& name, Method method);

    // Centres the window (frame included) in the primary screen's available area; false when the window
    // has no native window yet.
    static bool centerWindow(QWindow& window);
    // Whether the window is the front-most window the user sees; false where the platform cannot tell.
    static bool isAppWindowOnTop(QWindow& window);

private:
    void handle(const QString& method, const QCborValue& arguments, MethodChannel::Reply reply) const;

    MethodChannel& channel_;
    QPointer<QWindow> window_;
    QHash<QString, Method> methods_;
    MediaProbe probe_;
};

#pragma once

#include "channel/MethodChannel.h"
#include "core/async/Completion.h"
#include "session/capture/CaptureEngine.h"

#include <QHash>
#include <QSet>
#include <QString>

// The real capture engine behind a channel that a test can hold or fail call by call: a held method
// waits until the test releases it, a failing one is answered with an error; everything else reaches
// the engine at once.
class GatedCaptureChannel {
public:
    GatedCaptureChannel();

    MethodChannel& channel() { return channel_; }

    // The next calls of the method wait until release().
    void hold(const QString& method);
    void release(const QString& method);
    // The next calls of the method fail as the engine's platform errors do.
    void fail(const QString& method) { failing_.insert(method); }
    void succeed(const QString& method) { failing_.remove(method); }

    // How many calls of the method arrived, and how many are waiting.
    int calls(const QString& method) const { return calls_.value(method); }
    int waiting(const QString& method) const { return waiting_.value(method); }

private:
    QCoro::Task<void> answer(QString method, QCborValue arguments, MethodChannel::Reply reply);

    CaptureEngine engine_;
    MethodChannel channel_{QStringLiteral("CaptureEngineChannel")};
    QHash<QString, Completion> held_;
    QSet<QString> failing_;
    QHash<QString, int> calls_;
    QHash<QString, int> waiting_;
};

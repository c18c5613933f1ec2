#pragma once

#include "channel/MethodChannel.h"
#include "session/capture/CaptureEngine.h"

#include <QObject>

// The capture engine's method channel: "webcamCapture…" calls in, the engine's replies out. Each
// call is answered exactly once, with the engine's value or its error code and message.
class CaptureEngineChannel : public QObject {
    Q_OBJECT
public:
    explicit CaptureEngineChannel(QObject* parent = nullptr);

    MethodChannel& channel() { return channel_; }
    CaptureEngine& engine() { return engine_; }

private:
    QCoro::Task<void> answer(QString method, QCborValue arguments, MethodChannel::Reply reply);

    CaptureEngine engine_;
    MethodChannel channel_;
};

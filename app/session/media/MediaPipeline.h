#pragma once

#include <QObject>
#include <QString>
#include <gst/gst.h>

// One GStreamer pipeline whose bus messages arrive on the thread of this object: errors, warnings
// and the end of stream become signals, so the owners never touch GStreamer's threads themselves.
class MediaPipeline : public QObject {
    Q_OBJECT
public:
    // Takes ownership of `pipeline` (a floating or full reference).
    explicit MediaPipeline(GstElement* pipeline, QObject* parent = nullptr);
    ~MediaPipeline() override;

    GstElement* element() const { return pipeline_; }
    GstElement* byName(const char* name) const;

    // Sets PLAYING; false (and the error signal) when the state change fails at once.
    bool play();
    // Sets NULL and waits for it: no buffer flows afterwards.
    void stop();

    // Makes sure GStreamer is initialised (safe to call often).
    static void ensureInitialised();

Q_SIGNALS:
    void failed(const QString& message);
    void endOfStream();

private:
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);

    GstElement* pipeline_ = nullptr;
};

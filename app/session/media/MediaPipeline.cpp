#include "session/media/MediaPipeline.h"

#include "core/ConsoleLog.h"
#include "core/FreedMemory.h"
#include "session/Loggers.h"

#include <QPointer>

MediaPipeline::MediaPipeline(GstElement* pipeline, QObject* parent)
    : QObject(parent)
    , pipeline_(GST_ELEMENT(gst_object_ref_sink(pipeline))) {
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, &MediaPipeline::onBusMessage, this, nullptr);
    gst_object_unref(bus);
}

MediaPipeline::~MediaPipeline() {
    stop();
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline_);
    // The streaming threads freed their frames into glibc's heaps, which keep that memory resident
    // for later; an ended pipeline gives it back to the system, so that session after session does
    // not raise the program's memory.
    returnFreedMemoryLater();
}

void MediaPipeline::ensureInitialised() {
    // Not guarded by gst_is_initialized(): that answers true while another thread still reads the
    // plugin registry, and no element could be made yet. gst_init() waits for that thread.
    gst_init(nullptr, nullptr);
}

GstElement* MediaPipeline::byName(const char* name) const {
    // The bin keeps the element alive for as long as the pipeline exists.
    GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline_), name);
    if (element)
        gst_object_unref(element);
    return element;
}

bool MediaPipeline::play() {
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        Q_EMIT failed(QStringLiteral("The pipeline refused to start"));
        return false;
    }
    return true;
}

void MediaPipeline::stop() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_element_get_state(pipeline_, nullptr, nullptr, GST_CLOCK_TIME_NONE);
}

GstBusSyncReply MediaPipeline::onBusMessage(GstBus*, GstMessage* message, gpointer self) {
    auto* owner = static_cast<MediaPipeline*>(self);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        QString text = QString::fromUtf8(error->message);
        qCWarning(logCaptureEngine).noquote() << withError(
            QStringLiteral("Media pipeline failed"),
            text + QStringLiteral(" (") + QString::fromUtf8(debug ? debug : "") + QLatin1Char(')'));
        g_clear_error(&error);
        g_free(debug);
        QMetaObject::invokeMethod(
            owner, [owner, text] { Q_EMIT owner->failed(text); }, Qt::QueuedConnection);
        break;
    }
    case GST_MESSAGE_EOS:
        QMetaObject::invokeMethod(
            owner, [owner] { Q_EMIT owner->endOfStream(); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    // A dropped message is the handler's to release; it holds its source element, and through the
    // element's parents the whole pipeline.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

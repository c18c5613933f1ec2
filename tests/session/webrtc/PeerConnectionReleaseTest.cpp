// A preview that ended must leave nothing of GStreamer behind: no element, no pad. An element that
// outlives its session keeps its threads and sockets with it (webrtcbin's signalling and ICE threads,
// libnice's sockets), so a host that serves session after session would run out of descriptors.
// GStreamer's own leak tracer counts the elements and pads alive; it is chosen before GStreamer starts.
#include "LoopbackPreview.h"
#include "support/TestSupport.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

const bool leakTracerChosen = [] {
    qputenv("GST_TRACERS", "leaks(filters=\"GstElement,GstPad\")");
    return true;
}();

// The elements and pads alive now, counted by type.
QMap<QString, int> liveElementsAndPads() {
    MediaPipeline::ensureInitialised();
    QMap<QString, int> counts;
    GList* tracers = gst_tracing_get_active_tracers();
    for (GList* item = tracers; item; item = item->next) {
        GstStructure* live = nullptr;
        g_signal_emit_by_name(item->data, "get-live-objects", &live);
        if (!live)
            continue;
        const GValue* list = gst_structure_get_value(live, "live-objects-list");
        for (guint i = 0; list && i < gst_value_list_get_size(list); ++i) {
            const GstStructure* entry = gst_value_get_structure(gst_value_list_get_value(list, i));
            const GValue* object = gst_structure_get_value(entry, "object");
            if (!object || !G_VALUE_HOLDS(object, GST_TYPE_OBJECT))
                continue;
            // The list holds its objects without a reference of its own, but releases one when it is
            // freed: this one.
            gpointer instance = g_object_ref(g_value_get_object(object));
            counts[QString::fromUtf8(G_OBJECT_TYPE_NAME(instance))] += 1;
        }
        gst_structure_free(live);
    }
    g_list_free_full(tracers, gst_object_unref);
    return counts;
}

// One camera sent from one connection to another until frames are decoded, then all of it closed.
bool previewOnce() {
    LoopbackPreview preview;
    return preview.negotiate();
}

std::string describe(const QMap<QString, int>& counts) {
    QStringList parts;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        parts << it.key() + u'=' + QString::number(it.value());
    return parts.join(QStringLiteral(", ")).toStdString();
}

TEST(PeerConnectionReleaseTest, AnEndedPreviewLeavesNoElementOrPadAlive) {
    ASSERT_TRUE(leakTracerChosen);
    // What lives for the whole process (the camera list, a DTLS certificate) is made by the first run.
    ASSERT_TRUE(previewOnce());
    const QMap<QString, int> before = liveElementsAndPads();
    for (int run = 0; run < 2; ++run)
        ASSERT_TRUE(previewOnce()) << "run " << run;
    // Closing stops every pipeline and waits for it; what is still alive now stays.
    EXPECT_EQ(describe(liveElementsAndPads()), describe(before));
}

} // namespace

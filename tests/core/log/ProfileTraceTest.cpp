/*
 * Checks the traces themselves, with profiling left off: which events they report, with which
 * fields and in what order, and what becomes of them in the log. Some tests build a trace directly
 * and record what its listener receives; others let the notifier create it and read the resulting
 * lines. The latter also cover the state that traces of one transfer share through the log, and
 * that a trace may live longer than the log. The variable is set to a value other than "1" as the
 * constants are initialised, before the setting is read for the first time.
 */
#include "core/VariantNumber.h"
#include "core/log/CaptureProfiling.h"
#include "core/log/FrameTimings.h"
#include "core/log/NetworkLogNotifier.h"
#include "core/log/RunningStat.h"
#include "support/LoggerLines.h"
#include "support/TestSupport.h"

#include <QQuickWindow>
#include <gtest/gtest.h>

namespace {

// Profiling is on only for exactly "1"; this program checks the traces without it.
const bool profilingOff = qputenv("WEBCAM_CAPTURE_PROFILE", "true");

// One event as the listener received it, but already without its elapsed time.
struct Recorded {
    QString event;
    TraceFields fields;
};

// The events a trace reports, with their fields less the time since the trace began.
class Events {
public:
    // The returned function keeps a pointer to this object, so the object must outlive the trace
    // that calls it; the tests declare it first for that reason.
    ProfileTrace::Listener listener() {
        return [this](const QString& event, const TraceFields& fields) {
            TraceFields kept = fields;
            // The elapsed time differs from run to run and would spoil an exact comparison. It is
            // taken out of the copy only, so that the check below can still find it in the
            // original fields and see that it is a number.
            kept.removeIf([](const auto& field) { return field.first == QLatin1StringView("elapsedMs"); });
            EXPECT_TRUE(variantNumber(traceField(fields, u"elapsedMs")).has_value()) << event.toStdString();
            recorded.append({event, kept});
        };
    }
    QStringList names() const {
        QStringList names;
        for (const Recorded& one : recorded)
            names.append(one.event);
        return names;
    }
    QList<Recorded> recorded;
};

QStringList logTexts(const NetworkLogNotifier& log) {
    QStringList texts;
    for (const LogEntry& entry : log.state())
        texts.append(entry.log);
    return texts;
}

TEST(ProfileTrace, FieldsAreTheBaseTheTimeAndTheEventsInOrder) {
    QList<TraceFields> seen;
    ProfileTrace trace(
        QStringLiteral("Recording"), {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}},
        [&seen](const QString&, const TraceFields& fields) { seen.append(fields); }, nullptr);
    // One key is also in the base and one is new, which covers both ways a field can enter the
    // list.
    trace.event(QStringLiteral("x"), {{QStringLiteral("b"), 3}, {QStringLiteral("c"), 4}});
    ASSERT_EQ(seen.size(), 1);
    QStringList keys;
    for (const auto& [key, value] : seen.first())
        keys.append(key);
    // A key already there keeps its place and takes the event's value.
    EXPECT_EQ(keys, QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("elapsedMs"),
                                 QStringLiteral("c")}));
    EXPECT_EQ(traceField(seen.first(), u"b"), QVariant(3));
}

TEST(ProfileTrace, NothingIsReportedAfterTheFinish) {
    Events events;
    ProfileTrace trace(QStringLiteral("Recording"), {}, events.listener(), nullptr);
    trace.event(QStringLiteral("started"));
    EXPECT_FALSE(trace.finished());
    // The finish is reported as an event of its own and then closes the trace, so the event and
    // the second finish that follow leave no mark.
    trace.finish(QStringLiteral("completed"), {{QStringLiteral("sizeBytes"), 10}});
    EXPECT_TRUE(trace.finished());
    trace.event(QStringLiteral("late"));
    trace.finish(QStringLiteral("failed"));
    EXPECT_EQ(events.names(), QStringList({QStringLiteral("started"), QStringLiteral("completed")}));
    // The fields are those given to the first finish; the base was empty and the elapsed time has
    // been removed.
    EXPECT_EQ(events.recorded.last().fields, TraceFields({{QStringLiteral("sizeBytes"), 10}}));
}

TEST(ProfileTrace, APreviewCountsItsGenerations) {
    Events events;
    PreviewTrace trace(QStringLiteral("s1"), QStringLiteral("controller"), std::nullopt, events.listener(),
                       nullptr);
    trace.markPreviewStarted({{QStringLiteral("size"), QStringLiteral("640x480")}});
    // A start while the preview is already running is not reported again.
    trace.markPreviewStarted();
    EXPECT_TRUE(trace.everStarted());
    trace.markPreviewInterrupted(QStringLiteral("connection-interrupted"));
    // The preview is already interrupted, so this neither reports nor counts: the generation has
    // gone from 1 to 2 once.
    trace.markPreviewInterrupted(QStringLiteral("connection-interrupted"));
    EXPECT_TRUE(trace.interrupted());
    EXPECT_EQ(trace.generation(), 2);
    // A start after an interruption is reported as resumed. It keeps the generation that the
    // interruption began, here 2.
    trace.markPreviewStarted();
    EXPECT_FALSE(trace.interrupted());
    trace.markPreviewInterrupted(QStringLiteral("camera-change"));
    // With true the end is reported as failed, and that event also tells whether the preview ever
    // started.
    trace.stopPreviewTrace(QStringLiteral("session-ended"), true);
    // The trace has ended, so none of these three calls is reported, and the interruption no
    // longer raises the generation above 3.
    trace.markPreviewStarted();
    trace.markPreviewInterrupted(QStringLiteral("sleep"));
    trace.stopPreviewTrace(QStringLiteral("session-ended"));
    EXPECT_EQ(trace.generation(), 3);

    const TraceFields base{{QStringLiteral("session"), QStringLiteral("s1")},
                           {QStringLiteral("role"), QStringLiteral("controller")},
                           {QStringLiteral("device"), QVariant()}};
    // The fields are appended and later compared as a list, so their order is checked too: the
    // base first, then the generation, then the event's own.
    auto with = [&base](const TraceFields& more) {
        TraceFields all = base;
        all.append(more);
        return all;
    };
    const QString generation = QStringLiteral("generation");
    const QString reason = QStringLiteral("reason");
    const QList<std::pair<QString, TraceFields>> expected{
        {QStringLiteral("started"),
         with({{generation, 1}, {QStringLiteral("size"), QStringLiteral("640x480")}})},
        {QStringLiteral("interrupted"),
         with({{generation, 2}, {reason, QStringLiteral("connection-interrupted")}})},
        {QStringLiteral("resumed"), with({{generation, 2}})},
        {QStringLiteral("interrupted"), with({{generation, 3}, {reason, QStringLiteral("camera-change")}})},
        {QStringLiteral("failed"), with({{generation, 3},
                                         {reason, QStringLiteral("session-ended")},
                                         {QStringLiteral("everStarted"), true}})},
    };
    // Stops the test here if the numbers differ, as the loop below would otherwise read past the
    // end of the shorter list.
    ASSERT_EQ(events.recorded.size(), expected.size()) << events.names().join(u' ').toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events.recorded[i].event, expected[i].first);
        EXPECT_EQ(events.recorded[i].fields, expected[i].second) << expected[i].first.toStdString();
    }
}

TEST(ProfileTrace, TracesWriteTheirLinesIntoTheLogAndNothingElseWithoutProfiling) {
    ASSERT_TRUE(profilingOff);
    LoggerLines console("Network");
    NetworkLogNotifier log;
    const std::shared_ptr<PreviewTrace> preview =
        log.createPreviewTrace(QStringLiteral("s1"), QStringLiteral("capture"), QStringLiteral("Pixel"));
    preview->markPreviewStarted();
    preview->event(QStringLiteral("profile"),
                   {{QStringLiteral("hasVideo"), true}, {QStringLiteral("fps"), 24}});
    preview->stopPreviewTrace(QStringLiteral("remote-request"));
    // After the stop, statistics give no line even though there is video.
    preview->event(QStringLiteral("profile"), {{QStringLiteral("hasVideo"), true}});

    const std::shared_ptr<ProfileTrace> recording =
        log.createTrace(QStringLiteral("Recording"), {{QStringLiteral("session"), QStringLiteral("s1")},
                                                      {QStringLiteral("artifact"), QStringLiteral("a1")},
                                                      {QStringLiteral("role"), QStringLiteral("capture")},
                                                      {QStringLiteral("device"), QStringLiteral("Pixel")},
                                                      {QStringLiteral("quality"), QStringLiteral("high")}});
    recording->event(QStringLiteral("started"));
    // A scope without a readable form of its own adds nothing to the log, neither for its start
    // nor for its finish.
    const std::shared_ptr<ProfileTrace> other =
        log.createTrace(QStringLiteral("Diagnostics"), {{QStringLiteral("session"), QStringLiteral("s1")}});
    other->event(QStringLiteral("started"));
    other->finish(QStringLiteral("completed"));

    const QStringList lines = logTexts(log);
    // Four lines come from the preview (its creation, start, statistics and stop) and one from the
    // recording.
    ASSERT_EQ(lines.size(), 5) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("[Preview] Preparing preview for Pixel"));
    // The time until the preview was ready is measured, so only the text before it can be
    // compared.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[Preview] Sharing preview with Pixel — ready in ")));
    EXPECT_EQ(lines[2], QStringLiteral("[Preview] Sharing with Pixel — 24 fps"));
    EXPECT_EQ(lines[3], QStringLiteral("[Preview] Stopped sharing with Pixel"));
    EXPECT_EQ(lines[4], QStringLiteral("[Recording] Recording for Pixel started — High quality"));
    // The console shows the log's lines, and no raw trace lines.
    EXPECT_EQ(console.lines(), lines);

    EXPECT_FALSE(captureProfilingEnabled());
    EXPECT_EQ(processMemoryLine(), QString());
    // Read once: a later change of the environment changes nothing.
    qputenv("WEBCAM_CAPTURE_PROFILE", "1");
    EXPECT_FALSE(captureProfilingEnabled());
    EXPECT_EQ(processMemoryLine(), QString());
}

TEST(ProfileTrace, ATraceOutlivesItsLog) {
    std::shared_ptr<ProfileTrace> trace;
    {
        NetworkLogNotifier log;
        // The pointer is declared outside the block, so the trace remains when the log is
        // destroyed at its end.
        trace =
            log.createTrace(QStringLiteral("Recording"), {{QStringLiteral("role"), QStringLiteral("local")}});
    }
    // The trace's log no longer exists at this point; finishing must cope with that and still mark
    // the trace as finished.
    trace->finish(QStringLiteral("failed"));
    EXPECT_TRUE(trace->finished());
}

// Session, artifact and direction form the key of the shared state, for example s:a0:send. Device
// and kind only supply words for the line.
TraceFields transferBase(const QString& session, const QString& artifact) {
    return {{QStringLiteral("session"), session},
            {QStringLiteral("artifact"), artifact},
            {QStringLiteral("direction"), QStringLiteral("send")},
            {QStringLiteral("device"), QStringLiteral("Pixel")},
            {QStringLiteral("kind"), QStringLiteral("photo")}};
}

TEST(ProfileTrace, TransfersOfOneArtifactShareTheirLineStateUpToThreeHundredArtifacts) {
    NetworkLogNotifier log;
    const TraceFields queued{{QStringLiteral("scope"), QStringLiteral("artifact")}};
    const std::shared_ptr<ProfileTrace> first =
        log.createTrace(QStringLiteral("Transfer"), transferBase("s", "a0"));
    first->event(QStringLiteral("queued"), queued);
    // A second trace of the same artifact and direction (a retry) continues the same state.
    log.createTrace(QStringLiteral("Transfer"), transferBase("s", "a0"))
        ->event(QStringLiteral("queued"), queued);
    // Two events but one line: the second trace found the state in which the queueing had already
    // been told.
    EXPECT_EQ(log.state().size(), 1);
    EXPECT_TRUE(log.hasTransferState(QStringLiteral("s:a0:send")));

    // With a0 from above, a1 to a299 make exactly 300 keys, so nothing is dropped yet.
    for (int i = 1; i <= 299; ++i)
        log.createTrace(QStringLiteral("Transfer"), transferBase("s", QStringLiteral("a%1").arg(i)));
    EXPECT_EQ(log.transferStateCount(), 300);
    EXPECT_TRUE(log.hasTransferState(QStringLiteral("s:a0:send")));
    // The 301st key pushes out a0, the oldest one, while a1 stays.
    log.createTrace(QStringLiteral("Transfer"), transferBase("s", QStringLiteral("a300")));
    EXPECT_EQ(log.transferStateCount(), 300);
    EXPECT_FALSE(log.hasTransferState(QStringLiteral("s:a0:send")));
    EXPECT_TRUE(log.hasTransferState(QStringLiteral("s:a1:send")));
    EXPECT_TRUE(log.hasTransferState(QStringLiteral("s:a300:send")));

    // The trace keeps the state it holds; a new trace of the dropped key starts over.
    first->event(QStringLiteral("queued"), queued);
    EXPECT_EQ(log.state().size(), 1);
    log.createTrace(QStringLiteral("Transfer"), transferBase("s", "a0"))
        ->event(QStringLiteral("queued"), queued);
    // The new trace got a fresh state that knows of no queueing, so the line is written a second
    // time.
    EXPECT_EQ(log.state().size(), 2);
    EXPECT_EQ(log.state().last().log, QStringLiteral("[Transfer] Photo queued to Pixel"));

    // Missing parts of the key read "null".
    log.createTrace(QStringLiteral("Transfer"), {{QStringLiteral("artifact"), QStringLiteral("a9")}});
    EXPECT_TRUE(log.hasTransferState(QStringLiteral("null:a9:null")));

    log.dispose();
    EXPECT_EQ(log.transferStateCount(), 0);
}

TEST(ProfileTrace, RunningStatText) {
    RunningStat stat;
    // Without samples the average is given as 0, with no division by the count.
    EXPECT_EQ(stat.toString(), QStringLiteral("{count=0,totalUs=0,avgUs=0,maxUs=0}"));
    for (const qint64 sample : {100, 500, 301})
        stat.add(sample);
    // The sum is 100 + 500 + 301 = 901, and 901 / 3 = 300.33 is cut to 300. The largest sample is
    // the middle one, so the maximum cannot simply be the first or the last.
    EXPECT_EQ(stat.toString(), QStringLiteral("{count=3,totalUs=901,avgUs=300,maxUs=500}"));
}

TEST(ProfileTrace, FramesAreNotTimedWithoutProfiling) {
    QQuickWindow window;
    registerFrameTimings(window);
    int frames = 0;
    // The window is the context of the connection, so the counter is raised on the window's own
    // thread and needs no atomic.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; });
    window.resize(64, 64);
    window.show();
    // At least one frame must have been shown, otherwise the zero counts below would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&frames] { return frames > 0; }, 30000));
    EXPECT_EQ(uiBuildStats().count, 0);
    EXPECT_EQ(uiRasterStats().count, 0);
}

} // namespace

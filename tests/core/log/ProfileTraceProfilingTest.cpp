/*
 * Checks what capture profiling adds once it is switched on: a raw line with all fields and the
 * process figures for each reported event, and the timing of rendered frames. The variable is set
 * while the file's constants are initialised, and the tests rely on that having happened before
 * the setting is first read. The console lines are compared in order, the readable ones exactly
 * and the raw ones by pattern, since times and memory sizes differ from run to run.
 */
#include "core/log/CaptureProfiling.h"
#include "core/log/FrameTimings.h"
#include "core/log/NetworkLogNotifier.h"
#include "core/log/RunningStat.h"
#include "support/LoggerLines.h"
#include "support/TestSupport.h"

#include <QQuickWindow>
#include <QRegularExpression>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// This program runs with capture profiling on, as a user who sets the variable does; it is read
// once, so it is set before anything runs.
const bool profilingOn = qputenv("WEBCAM_CAPTURE_PROFILE", "1");

const QString stat = QStringLiteral("\\{count=\\d+,totalUs=\\d+,avgUs=\\d+,maxUs=\\d+\\}");
// Built from the pattern above, so it has to follow it: constants of one file are initialised in
// the order they are written. The memory figures must begin with 1 to 9, so a figure of zero does
// not match.
const QString process =
    QStringLiteral(" process=processRssBytes=[1-9]\\d* processPeakRssBytes=[1-9]\\d* uiBuild=") + stat +
    QStringLiteral(" uiRaster=") + stat;

// The pattern is anchored at both ends, so an additional or misplaced field fails the match too.
void expectMatch(const QString& pattern, const QString& line) {
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(line).hasMatch())
        << line.toStdString() << "\n  does not match\n"
        << pattern.toStdString();
}

TEST(ProfileTraceProfiling, EveryEventAlsoPrintsItsRawLine) {
    ASSERT_TRUE(profilingOn);
    ASSERT_TRUE(captureProfilingEnabled());
    LoggerLines console("Network");
    NetworkLogNotifier log;
    const std::shared_ptr<ProfileTrace> recording =
        log.createTrace(QStringLiteral("Recording"), {{QStringLiteral("session"), QStringLiteral("s1")},
                                                      {QStringLiteral("artifact"), QStringLiteral("a1")},
                                                      {QStringLiteral("role"), QStringLiteral("local")},
                                                      {QStringLiteral("device"), QVariant()},
                                                      {QStringLiteral("quality"), QStringLiteral("high")}});
    recording->event(QStringLiteral("started"), {{QStringLiteral("note"), QStringLiteral("two\r\nlines")}});
    recording->finish(QStringLiteral("completed"), {{QStringLiteral("sizeBytes"), 1200}});
    recording->event(QStringLiteral("late"));

    const QStringList& lines = console.lines();
    // Two reported events give two lines each; the one after the finish gives none.
    ASSERT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString();
    // The readable line first, then the raw one: no "device" (none), line breaks as blanks, and the
    // process figures last.
    EXPECT_EQ(lines[0], QStringLiteral("[Recording] Local recording started — High quality"));
    // The two blanks in the note come from the carriage return and the line feed, one for each.
    expectMatch(QStringLiteral("\\[Recording\\] started session=s1 artifact=a1 role=local quality=high "
                               "elapsedMs=\\d+ note=two  lines") +
                    process,
                lines[1]);
    EXPECT_EQ(lines[2], QStringLiteral("[Recording] Local recording saved — 1.2 KB"));
    expectMatch(QStringLiteral("\\[Recording\\] completed session=s1 artifact=a1 role=local quality=high "
                               "elapsedMs=\\d+ sizeBytes=1200") +
                    process,
                lines[3]);
}

TEST(ProfileTraceProfiling, APreviewsStatisticsHaveTheirOwnScope) {
    LoggerLines console("Network");
    NetworkLogNotifier log;
    // Creating a preview trace reports its start by itself, which accounts for the first two
    // console lines.
    const std::shared_ptr<PreviewTrace> preview =
        log.createPreviewTrace(QStringLiteral("s1"), QStringLiteral("local"), std::nullopt);
    preview->event(QStringLiteral("profile"), {{QStringLiteral("hasVideo"), false}});
    const std::shared_ptr<ProfileTrace> transfer =
        log.createTrace(QStringLiteral("Transfer"), {{QStringLiteral("session"), QStringLiteral("s1")}});
    transfer->event(QStringLiteral("profile"));

    const QStringList& lines = console.lines();
    // The start gives a readable and a raw line, the two profile events only a raw one each: 2 + 1
    // + 1.
    ASSERT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("[Preview] Opening local webcam"));
    expectMatch(QStringLiteral("\\[Preview\\] starting session=s1 role=local elapsedMs=\\d+ generation=1") +
                    process,
                lines[1]);
    expectMatch(
        QStringLiteral("\\[PreviewProfile\\] profile session=s1 role=local elapsedMs=\\d+ hasVideo=false") +
            process,
        lines[2]);
    expectMatch(QStringLiteral("\\[Transfer\\] profile session=s1 elapsedMs=\\d+") + process, lines[3]);
}

TEST(ProfileTraceProfiling, FramesAreTimedOnceEach) {
    QQuickWindow window;
    registerFrameTimings(window);
    // Registering a window again must not time its frames twice.
    registerFrameTimings(window);
    // Counted where the frames are rendered, which may be a thread of its own.
    std::atomic<int> frames = 0;
    // A direct connection counts on the thread that renders, at the moment of the signal, hence
    // the atomic counter.
    QObject::connect(
        &window, &QQuickWindow::afterRendering, &window, [&frames] { ++frames; }, Qt::DirectConnection);
    window.resize(64, 64);
    window.show();
    ASSERT_TRUE(waitUntil(
        [&] {
            // A window with nothing new to show renders no further frames by itself, so each round
            // asks for one until three have been seen.
            if (frames < 3)
                window.update();
            return frames >= 3 && uiRasterStats().count >= 3;
        },
        30000));
    window.hide();
    // Each frame counts once in both figures.
    EXPECT_TRUE(waitUntil([&] { return uiRasterStats().count == frames; }));
    // The counts must be equal, not merely large enough: with a double registration they would be
    // twice the number of frames.
    EXPECT_EQ(uiRasterStats().count, frames);
    EXPECT_EQ(uiBuildStats().count, frames);
    EXPECT_GE(uiRasterStats().max, 0);
    EXPECT_TRUE(processMemoryLine().contains(QStringLiteral(" uiRaster={count=%1,").arg(frames.load())));
}

} // namespace

/*
 * Checks the functions that turn trace events into readable log lines, from the small helpers for
 * sizes, durations and reasons up to whole series of events. Recording lines depend on the event
 * and its fields alone. Transfer and preview lines also depend on a state that remembers what was
 * told before, so those tests pass one state through an ordered list of steps and compare the line
 * after each. The steps cannot be reordered or run singly, as each one relies on those before it.
 * An event that should stay silent is expected to give no line at all.
 */
#include "core/log/PreviewLogLine.h"
#include "core/log/RecordingLogLine.h"
#include "core/log/TraceLogText.h"
#include "core/log/TransferLogLine.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Takes the place of a missing line, so that no line and an empty line remain different in
// comparisons and in failure messages.
const QString none = QStringLiteral("<none>");

QString shown(const std::optional<QString>& line) {
    return line.value_or(none);
}

// An expected line; "<t>" stands for a duration that the state's own stopwatch measured.
void expectLine(const QString& expected, const std::optional<QString>& line, const QString& step) {
    // Without a marker the line is fully known and is compared exactly, which also gives the
    // clearer failure message.
    if (!expected.contains(QStringLiteral("<t>"))) {
        EXPECT_EQ(shown(line), expected) << step.toStdString();
        return;
    }
    // The text is split before it is escaped, because escaping would change the marker's angle
    // brackets and it would no longer be found. For a text that ends in the marker, the last piece
    // is empty and the pattern ends with the duration.
    QStringList pieces = expected.split(QStringLiteral("<t>"));
    for (QString& piece : pieces)
        piece = QRegularExpression::escape(piece);
    // The duration may be any number of seconds with one decimal, such as 0.0 s, while everything
    // around it must match literally from the first character to the last.
    const QString pattern = QRegularExpression::anchoredPattern(pieces.join(QStringLiteral("\\d+\\.\\d s")));
    EXPECT_TRUE(QRegularExpression(pattern).match(shown(line)).hasMatch())
        << step.toStdString() << ": " << shown(line).toStdString();
}

// The base is taken by value, so the caller's list stays as it was and can serve the next step.
// Where both lists have a key, the value of the second counts: the filename without a value in the
// photo's base becomes IMG_1.jpg in the first transfer test.
TraceFields joined(TraceFields base, const TraceFields& more) {
    for (const auto& [key, value] : more)
        setTraceField(base, key, value);
    return base;
}

TEST(TraceLogText, SizesDurationsAndDetails) {
    // Units go by thousands, not by 1024. The unit is chosen before rounding: 999999 is below a
    // million and stays in KB, where 999.999 rounds to 1000.0. Gigabytes have two decimals, so
    // 4294967296 bytes read 4.29 GB. An unknown size gives an empty text, while a known size of
    // zero is written out.
    const std::vector<std::pair<std::optional<double>, QString>> sizes{
        {std::nullopt, QString()},
        {0, QStringLiteral("0 B")},
        {999, QStringLiteral("999 B")},
        {1000, QStringLiteral("1.0 KB")},
        {999999, QStringLiteral("1000.0 KB")},
        {1500000, QStringLiteral("1.5 MB")},
        {1e9, QStringLiteral("1.00 GB")},
        {2e9, QStringLiteral("2.00 GB")},
        {4294967296, QStringLiteral("4.29 GB")},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(formatLogSize(bytes), text) << bytes.value_or(-1);

    // Unlike a size, a missing duration is not left empty but reads as zero.
    EXPECT_EQ(formatLogDuration(std::nullopt), QStringLiteral("0.0 s"));
    EXPECT_EQ(formatLogDuration(0), QStringLiteral("0.0 s"));
    EXPECT_EQ(formatLogDuration(2500), QStringLiteral("2.5 s"));
    // There is no change to minutes: 61234 ms are 61.234 s, shown with one decimal.
    EXPECT_EQ(formatLogDuration(61234), QStringLiteral("61.2 s"));

    // Empty details are skipped, and the dash appears only if at least one remains. A caller can
    // therefore append the result to a line without checking it first.
    EXPECT_EQ(joinLogDetails({}), QString());
    EXPECT_EQ(joinLogDetails({QString(), QString()}), QString());
    EXPECT_EQ(joinLogDetails({QStringLiteral("a"), QString(), QStringLiteral("b")}),
              QStringLiteral(" — a, b"));

    EXPECT_EQ(sanitizeLogValue(QVariant()), QString());
    // The carriage return and the line feed each become a blank, and then the ends are trimmed.
    // That leaves two blanks inside the name, and a device name cannot break a log line in two.
    EXPECT_EQ(sanitizeLogValue(QStringLiteral(" Anna\r\nMac \n")), QStringLiteral("Anna  Mac"));
    EXPECT_EQ(sanitizeLogValue(42), QStringLiteral("42"));
    EXPECT_EQ(sanitizeLogValue(true), QStringLiteral("true"));

    // A label such as Photo is lowered for use within a sentence. A file name begins with a
    // quotation mark and has to keep its case.
    EXPECT_EQ(lowerLogLabel(QStringLiteral("Photo")), QStringLiteral("photo"));
    EXPECT_EQ(lowerLogLabel(QStringLiteral("“IMG_1.JPG”")), QStringLiteral("“IMG_1.JPG”"));
}

TEST(TraceLogText, EveryReasonHasItsPhrase) {
    // The table holds three sorts of reasons. Ordinary endings have an empty phrase, so they add
    // nothing to a line. Many others share a phrase, such as the three timeouts. Whatever is not
    // known, including the empty text, gets the general phrase at the end. The comparison respects
    // case, which is why Session-Ended counts as unknown although session-ended is an ordinary
    // ending.
    const std::vector<std::pair<QString, QString>> phrases{
        {QStringLiteral("session-ended"), QString()},
        {QStringLiteral("session-cleared"), QString()},
        {QStringLiteral("remote-request"), QString()},
        {QStringLiteral("camera-change"), QStringLiteral("switching webcam")},
        {QStringLiteral("track-replaced"), QStringLiteral("restarting video")},
        {QStringLiteral("connection-interrupted"), QStringLiteral("connection lost")},
        {QStringLiteral("encoder-stalled"), QStringLiteral("video stopped arriving")},
        {QStringLiteral("permission-revoked"), QStringLiteral("webcam access denied")},
        {QStringLiteral("view-webcam-not-allowed"), QStringLiteral("webcam access denied")},
        {QStringLiteral("camera-unavailable"), QStringLiteral("webcam unavailable")},
        {QStringLiteral("camera-in-use"), QStringLiteral("webcam is busy")},
        {QStringLiteral("webcam-busy"), QStringLiteral("webcam is busy")},
        {QStringLiteral("negotiation-timeout"), QStringLiteral("connection timed out")},
        {QStringLiteral("reconnect-timeout"), QStringLiteral("connection timed out")},
        {QStringLiteral("timeout"), QStringLiteral("connection timed out")},
        {QStringLiteral("unpaired"), QStringLiteral("device unpaired")},
        {QStringLiteral("sleep"), QStringLiteral("device going to sleep")},
        {QStringLiteral("app-termination"), QStringLiteral("application closing")},
        {QStringLiteral("app-disposed"), QStringLiteral("application closing")},
        {QStringLiteral("startup-failed"), QStringLiteral("could not start webcam")},
        {QStringLiteral("preview-codec-unavailable"),
         QStringLiteral("requested preview codec or resolution is unavailable")},
        {QStringLiteral("preview-codec-mismatch"),
         QStringLiteral("devices could not agree on the requested preview codec")},
        {QStringLiteral("encoder-failed"), QStringLiteral("could not record video")},
        {QStringLiteral("finalization-failed"), QStringLiteral("could not finish saving video")},
        {QStringLiteral("recording-too-long"), QStringLiteral("recording duration limit reached")},
        {QStringLiteral("transfer-expired"), QStringLiteral("transfer expired")},
        {QStringLiteral("transfer-canceled-or-expired"), QStringLiteral("transfer canceled or expired")},
        {QStringLiteral("insufficient-storage"), QStringLiteral("not enough storage space")},
        {QStringLiteral("artifact-size-mismatch"), QStringLiteral("file size did not match")},
        {QStringLiteral("artifact-hash-mismatch"), QStringLiteral("file verification failed")},
        {QStringLiteral("invalid-media"), QStringLiteral("invalid media file")},
        {QStringLiteral("artifact-not-found"), QStringLiteral("file no longer available")},
        {QStringLiteral("artifact-not-ready"), QStringLiteral("file not ready")},
        {QStringLiteral("invalid-artifact-manifest"), QStringLiteral("file details did not match")},
        {QStringLiteral("invalid-upload-token"), QStringLiteral("transfer authorization failed")},
        {QStringLiteral("upload-in-progress"), QStringLiteral("another upload is in progress")},
        {QStringLiteral("rate-limited"), QStringLiteral("too many requests")},
        {QStringLiteral("capture-write-failed"), QStringLiteral("could not write file")},
        {QStringLiteral("write-failed"), QStringLiteral("could not write file")},
        {QStringLiteral("file-system-error"), QStringLiteral("could not write file")},
        {QStringLiteral("https-client-error"), QStringLiteral("network request failed")},
        {QStringLiteral("socket-error"), QStringLiteral("network request failed")},
        {QStringLiteral("Session-Ended"), QStringLiteral("operation could not be completed")},
        {QStringLiteral("PeerRequestError"), QStringLiteral("operation could not be completed")},
        {QString(), QStringLiteral("operation could not be completed")},
    };
    for (const auto& [reason, phrase] : phrases)
        EXPECT_EQ(logReasonText(reason), phrase) << reason.toStdString();
    // A missing reason differs from an empty one: it gives no phrase at all, so a failure without
    // a reason ends after the word failed.
    EXPECT_EQ(logReasonText(std::nullopt), QString());
}

TEST(RecordingLogLine, EventsBecomeLines) {
    // One event with all its fields and the line it should give, or the placeholder for no line.
    struct Case {
        QString event;
        TraceFields fields;
        QString line;
    };
    // A field that is present but has no value must be treated like a missing one: the device then
    // reads "remote device", and the duration is left out.
    const QVariant absent;
    // The role chooses the wording: a local recording is saved, one made for another device is
    // finished. A quality that is not known, such as ultra, is left out instead of being printed
    // as it came. In the first completed case 2500 ms and 1500000 bytes give 2.5 s and 1.5 MB, and
    // the reason session-ended adds nothing because its phrase is empty.
    const std::vector<Case> cases{
        {QStringLiteral("started"),
         {{QStringLiteral("role"), QStringLiteral("local")},
          {QStringLiteral("quality"), QStringLiteral("high")}},
         QStringLiteral("[Recording] Local recording started — High quality")},
        {QStringLiteral("started"),
         {{QStringLiteral("role"), QStringLiteral("capture")},
          {QStringLiteral("device"), QStringLiteral(" Anna's\r\nMac ")},
          {QStringLiteral("quality"), QStringLiteral("standard")}},
         QStringLiteral("[Recording] Recording for Anna's  Mac started — Standard quality")},
        {QStringLiteral("started"),
         {{QStringLiteral("role"), QStringLiteral("capture")},
          {QStringLiteral("device"), absent},
          {QStringLiteral("quality"), QStringLiteral("ultra")}},
         QStringLiteral("[Recording] Recording for remote device started")},
        {QStringLiteral("completed"),
         {{QStringLiteral("role"), QStringLiteral("local")},
          {QStringLiteral("durationMs"), 2500},
          {QStringLiteral("sizeBytes"), 1500000},
          {QStringLiteral("reason"), QStringLiteral("session-ended")}},
         QStringLiteral("[Recording] Local recording saved — 2.5 s, 1.5 MB")},
        // Without a duration only the size and the reason are told.
        {QStringLiteral("completed"),
         {{QStringLiteral("role"), QStringLiteral("capture")},
          {QStringLiteral("device"), QStringLiteral("Pixel")},
          {QStringLiteral("sizeBytes"), 999},
          {QStringLiteral("reason"), QStringLiteral("recording-too-long")}},
         QStringLiteral(
             "[Recording] Recording for Pixel finished — 999 B, recording duration limit reached")},
        {QStringLiteral("completed"),
         {{QStringLiteral("role"), QStringLiteral("capture")}, {QStringLiteral("durationMs"), absent}},
         QStringLiteral("[Recording] Recording for remote device finished")},
        {QStringLiteral("failed"),
         {{QStringLiteral("role"), QStringLiteral("local")},
          {QStringLiteral("reason"), QStringLiteral("encoder-failed")}},
         QStringLiteral("[Recording] Local recording failed — could not record video")},
        {QStringLiteral("failed"),
         {{QStringLiteral("role"), QStringLiteral("local")}},
         QStringLiteral("[Recording] Local recording failed")},
        {QStringLiteral("profile"), {{QStringLiteral("role"), QStringLiteral("local")}}, none},
        {QStringLiteral("stopped"), {{QStringLiteral("role"), QStringLiteral("local")}}, none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(formatRecordingLogLine(c.event, c.fields)), c.line) << c.line.toStdString();
}

// A series of events of one transfer (one state), each with the line it should give.
struct Step {
    QString event;
    // Only what this event adds or changes; the runner joins it with the fields common to the
    // whole series.
    TraceFields fields;
    // Holds the placeholder where the event should stay silent.
    QString line;
};

void runTransfer(const TraceFields& base, const std::vector<Step>& steps) {
    // One state serves all steps. It decides whether a repeated event speaks again, so a new state
    // for each step would make the silent ones give lines.
    TransferLogState state;
    for (const Step& step : steps) {
        const TraceFields fields = joined(base, step.fields);
        // The scope is part of the step's name, because the same event occurs with different
        // scopes and a failure message would otherwise not tell them apart.
        expectLine(step.line, formatTransferLogLine(state, step.event, fields),
                   step.event + QLatin1Char(' ') + traceField(step.fields, u"scope").toString());
    }
}

const QString scope = QStringLiteral("scope");
// The names that serve as field values are variants, ready to be put into a field, whereas those
// that serve as keys are plain strings.
const QVariant content = QStringLiteral("content");
const QVariant artifact = QStringLiteral("artifact");
const QVariant attempt = QStringLiteral("attempt");
const QVariant media = QStringLiteral("media");
const QVariant poster = QStringLiteral("poster");
const QString reason = QStringLiteral("reason");

// The filename has no value here, so the lines fall back on the kind and speak of a photo. The
// size of 1500000 bytes appears as 1.5 MB.
const TraceFields sendPhoto{{QStringLiteral("session"), QStringLiteral("s1")},
                            {QStringLiteral("artifact"), QStringLiteral("a1")},
                            {QStringLiteral("direction"), QStringLiteral("send")},
                            {QStringLiteral("device"), QStringLiteral("Pixel")},
                            {QStringLiteral("filename"), QVariant()},
                            {QStringLiteral("kind"), QStringLiteral("photo")},
                            {QStringLiteral("fileBytes"), 1500000}};

// The content's events carry the story: its start gives the size, its completion the size and the
// measured time. Once that completion has been told, the artifact's own completed and failed
// events add nothing, so the outcome appears only once.
TEST(TransferLogLine, SentMediaIsToldOnceWithSizeAndDuration) {
    runTransfer(joined(sendPhoto, {{QStringLiteral("filename"), QStringLiteral("IMG_1.jpg")}}),
                {
                    {QStringLiteral("starting"), {{scope, attempt}}, none},
                    {QStringLiteral("queued"),
                     {{scope, artifact}},
                     QStringLiteral("[Transfer] “IMG_1.jpg” queued to Pixel")},
                    {QStringLiteral("profile"), {{scope, content}}, none},
                    {QStringLiteral("started"),
                     {{scope, content}, {QStringLiteral("content"), media}},
                     QStringLiteral("[Transfer] Sending “IMG_1.jpg” to Pixel — 1.5 MB")},
                    // The artifact's own events say nothing while its content is under way.
                    {QStringLiteral("failed"), {{scope, artifact}}, none},
                    {QStringLiteral("completed"),
                     {{scope, content}, {QStringLiteral("content"), media}},
                     QStringLiteral("[Transfer] “IMG_1.jpg” sent to Pixel — 1.5 MB in <t>")},
                    {QStringLiteral("completed"), {{scope, artifact}}, none},
                    {QStringLiteral("failed"), {{scope, artifact}}, none},
                });
}

// A poster's start and completion are silent, however often they occur. Its failure is told as
// that of a thumbnail, so that it is not mistaken for a failure of the photo itself.
TEST(TransferLogLine, APosterIsToldOnlyWhenItFails) {
    runTransfer(
        sendPhoto,
        {
            {QStringLiteral("started"), {{scope, content}, {QStringLiteral("content"), poster}}, none},
            {QStringLiteral("completed"), {{scope, content}, {QStringLiteral("content"), poster}}, none},
            {QStringLiteral("started"), {{scope, content}, {QStringLiteral("content"), poster}}, none},
            {QStringLiteral("failed"),
             {{scope, content},
              {QStringLiteral("content"), poster},
              {reason, QStringLiteral("transfer-expired")}},
             QStringLiteral("[Transfer] Thumbnail for photo transfer failed to Pixel — transfer expired")},
        });
}

// The first failure is told and its repetition is not. A later completion still gets its line, but
// after it neither a failure nor a cancellation is reported. No content was started in this
// series, so the completion has a size but no duration.
TEST(TransferLogLine, AFailureMayBeFollowedBySuccessButNotTheOtherWayRound) {
    runTransfer(sendPhoto,
                {
                    {QStringLiteral("failed"),
                     {{scope, artifact}, {reason, QStringLiteral("https-client-error")}},
                     QStringLiteral("[Transfer] Photo transfer failed to Pixel — network request failed")},
                    {QStringLiteral("failed"), {{scope, artifact}}, none},
                    {QStringLiteral("completed"),
                     {{scope, artifact}},
                     QStringLiteral("[Transfer] Photo sent to Pixel — 1.5 MB")},
                    {QStringLiteral("failed"), {{scope, artifact}}, none},
                    {QStringLiteral("canceled"), {{scope, artifact}}, none},
                });
}

// The start of the retry gives a line and lets the start and the outcome be told again after the
// earlier failure. It does not forget that the photo was queued, so the second queued event stays
// silent. The request for a retry is silent as well, since the line comes when the retry really
// starts.
TEST(TransferLogLine, ARetryStartsAnewButIsQueuedOnlyOnce) {
    runTransfer(
        sendPhoto,
        {
            {QStringLiteral("queued"),
             {{scope, artifact}},
             QStringLiteral("[Transfer] Photo queued to Pixel")},
            {QStringLiteral("started"),
             {{scope, content}, {QStringLiteral("content"), media}},
             QStringLiteral("[Transfer] Sending photo to Pixel — 1.5 MB")},
            {QStringLiteral("failed"),
             {{scope, content}, {QStringLiteral("content"), media}, {reason, QStringLiteral("socket-error")}},
             QStringLiteral("[Transfer] Photo transfer failed to Pixel — network request failed")},
            {QStringLiteral("retry-requested"), {{scope, artifact}}, none},
            {QStringLiteral("retry-started"),
             {{scope, attempt}},
             QStringLiteral("[Transfer] Retrying photo to Pixel")},
            {QStringLiteral("queued"), {{scope, artifact}}, none},
            {QStringLiteral("started"),
             {{scope, content}, {QStringLiteral("content"), media}},
             QStringLiteral("[Transfer] Sending photo to Pixel — 1.5 MB")},
            {QStringLiteral("completed"),
             {{scope, content}, {QStringLiteral("content"), media}},
             QStringLiteral("[Transfer] Photo sent to Pixel — 1.5 MB in <t>")},
        });
}

TEST(TransferLogLine, AReceivedVideoUsesTheExpectedSize) {
    // There is no file size among these fields, so the 2000 expected bytes given with the start
    // provide the 2.0 KB. The line break in the device name becomes two blanks in each line.
    const TraceFields receiveVideo{{QStringLiteral("session"), QStringLiteral("s2")},
                                   {QStringLiteral("artifact"), QStringLiteral("a2")},
                                   {QStringLiteral("direction"), QStringLiteral("receive")},
                                   {QStringLiteral("device"), QStringLiteral("Evil\r\nMac")},
                                   {QStringLiteral("kind"), QStringLiteral("video")}};
    // A transfer being received is not announced as queued. A cancellation is final, unlike a
    // failure: the completion that follows it gives no line.
    runTransfer(
        receiveVideo,
        {
            {QStringLiteral("queued"), {{scope, artifact}}, none},
            {QStringLiteral("started"),
             {{scope, content}, {QStringLiteral("content"), media}, {QStringLiteral("expectedBytes"), 2000}},
             QStringLiteral("[Transfer] Receiving video from Evil  Mac — 2.0 KB")},
            {QStringLiteral("canceled"),
             {{scope, content},
              {QStringLiteral("content"), media},
              {reason, QStringLiteral("transfer-canceled-or-expired")}},
             QStringLiteral(
                 "[Transfer] Video transfer canceled from Evil  Mac — transfer canceled or expired")},
            {QStringLiteral("failed"), {{scope, artifact}}, none},
            {QStringLiteral("completed"), {{scope, artifact}}, none},
        });
}

// A series of events of one preview, each with the line it should give.
void runPreview(const TraceFields& base, const std::vector<Step>& steps) {
    // The state is kept over all steps. It knows whether the preview is running and the last
    // counts of freezes and lost packets, from which the new ones are worked out.
    PreviewLogState state;
    for (const Step& step : steps)
        EXPECT_EQ(shown(formatPreviewLogLine(state, step.event, joined(base, step.fields))), step.line)
            << step.event.toStdString();
}

// These are keys of preview fields that several steps use.
const QString hasVideo = QStringLiteral("hasVideo");
const QString freezes = QStringLiteral("freezes");
const QString lost = QStringLiteral("lost");
const QString elapsedMs = QStringLiteral("elapsedMs");
const QString size = QStringLiteral("size");

// Statistics give a line only while the preview runs and has video: those before the start, those
// without video and those during the interruption are silent. The silent ones must not touch the
// remembered counts either. Had the 9 freezes without video been kept, the following 3 would count
// as a drop and no new freezes would be told. In the same way the 4 freezes during the
// interruption are ignored, so that after the resume 2 is compared with 1 and gives one new
// freeze.
TEST(PreviewLogLine, ASharedPreviewTellsItsCourseAndItsStatistics) {
    const TraceFields base{{QStringLiteral("session"), QStringLiteral("s1")},
                           {QStringLiteral("role"), QStringLiteral("capture")},
                           {QStringLiteral("device"), QStringLiteral("Pixel")}};
    // Counts arrive as totals and are shown as differences: freezes go from 3 to 5, which is 2 new
    // ones, and lost packets from 1 to 4, which is 3. Figures are rounded to whole numbers, 29.6
    // fps to 30 and 12.4 ms to 12. The wording follows the number, as in 1 packet but 3 packets. A
    // failure after the stop still gets its line, while an event without a wording, such as
    // generation, gives none.
    runPreview(base,
               {
                   {QStringLiteral("starting"), {}, QStringLiteral("[Preview] Preparing preview for Pixel")},
                   {QStringLiteral("profile"), {{hasVideo, true}}, none},
                   {QStringLiteral("started"),
                    {{elapsedMs, 1500}, {size, QStringLiteral("1280x720")}},
                    QStringLiteral("[Preview] Sharing preview with Pixel — 1280×720, ready in 1.5 s")},
                   {QStringLiteral("profile"), {{hasVideo, false}, {freezes, 9}}, none},
                   {QStringLiteral("profile"),
                    {{hasVideo, true},
                     {size, QStringLiteral("1280x720")},
                     {QStringLiteral("fps"), 29.6},
                     {QStringLiteral("codec"), QStringLiteral("H264")},
                     {QStringLiteral("rttMs"), 12.4},
                     {freezes, 3},
                     {lost, 1}},
                    QStringLiteral(
                        "[Preview] Sharing with Pixel — 1280×720, 30 fps, H264, RTT 12 ms, 3 new freezes, "
                        "1 packet lost")},
                   {QStringLiteral("profile"),
                    {{hasVideo, true}, {freezes, 5}},
                    QStringLiteral("[Preview] Sharing with Pixel — 2 new freezes")},
                   // Absent counts keep the last ones; counts that went down become the new base.
                   {QStringLiteral("profile"),
                    {{hasVideo, true}, {lost, 4}},
                    QStringLiteral("[Preview] Sharing with Pixel — 3 packets lost")},
                   {QStringLiteral("profile"),
                    {{hasVideo, true}, {freezes, 0}, {lost, 0}},
                    QStringLiteral("[Preview] Sharing with Pixel")},
                   {QStringLiteral("profile"),
                    {{hasVideo, true}, {freezes, 1}},
                    QStringLiteral("[Preview] Sharing with Pixel — 1 new freeze")},
                   {QStringLiteral("interrupted"),
                    {{reason, QStringLiteral("connection-interrupted")}},
                    QStringLiteral("[Preview] Preview shared with Pixel interrupted — connection lost")},
                   {QStringLiteral("profile"), {{hasVideo, true}, {freezes, 4}}, none},
                   {QStringLiteral("resumed"),
                    {{size, QStringLiteral("640x480")}},
                    QStringLiteral("[Preview] Preview shared with Pixel resumed — 640×480")},
                   {QStringLiteral("profile"),
                    {{hasVideo, true}, {freezes, 2}},
                    QStringLiteral("[Preview] Sharing with Pixel — 1 new freeze")},
                   {QStringLiteral("stopped"),
                    {{reason, QStringLiteral("session-ended")}},
                    QStringLiteral("[Preview] Stopped sharing with Pixel")},
                   {QStringLiteral("failed"),
                    {{reason, QStringLiteral("encoder-stalled")}},
                    QStringLiteral("[Preview] Preview shared with Pixel failed — video stopped arriving")},
                   {QStringLiteral("generation"), {}, none},
               });
}

TEST(PreviewLogLine, LocalAndViewedPreviewsHaveTheirOwnWords) {
    // The role alone selects these words, and no device is needed for them. An elapsed time of 0
    // is a known value, so the start still says that the preview was ready in 0.0 s.
    runPreview({{QStringLiteral("role"), QStringLiteral("local")}},
               {
                   {QStringLiteral("starting"), {}, QStringLiteral("[Preview] Opening local webcam")},
                   {QStringLiteral("started"),
                    {{elapsedMs, 0}},
                    QStringLiteral("[Preview] Local preview started — ready in 0.0 s")},
                   {QStringLiteral("profile"),
                    {{hasVideo, true}, {QStringLiteral("fps"), 30}},
                    QStringLiteral("[Preview] Local webcam — 30 fps")},
                   {QStringLiteral("interrupted"),
                    {{reason, QStringLiteral("camera-change")}},
                    QStringLiteral("[Preview] Local preview interrupted — switching webcam")},
                   {QStringLiteral("failed"),
                    {{reason, QStringLiteral("camera-in-use")}},
                    QStringLiteral("[Preview] Local preview failed — webcam is busy")},
                   {QStringLiteral("stopped"),
                    {{reason, QStringLiteral("app-disposed")}},
                    QStringLiteral("[Preview] Local preview stopped — application closing")},
               });
    // This series begins with a state of its own and a device without a value, which reads "remote
    // device" throughout, in lower case even at the beginning of the statistics line. A round-trip
    // time alone is enough for a detail; frame rate and size are simply left out. The last reason
    // is not in the table of phrases and therefore gets the general one.
    runPreview(
        {{QStringLiteral("role"), QStringLiteral("controller")}, {QStringLiteral("device"), QVariant()}},
        {
            {QStringLiteral("starting"), {}, QStringLiteral("[Preview] Connecting to remote device")},
            {QStringLiteral("started"),
             {{elapsedMs, 2000}},
             QStringLiteral("[Preview] Viewing remote device — ready in 2.0 s")},
            {QStringLiteral("profile"),
             {{hasVideo, true}, {QStringLiteral("rttMs"), 7}},
             QStringLiteral("[Preview] remote device — RTT 7 ms")},
            {QStringLiteral("stopped"),
             {{reason, QStringLiteral("unpaired")}},
             QStringLiteral("[Preview] Stopped viewing remote device — device unpaired")},
            {QStringLiteral("failed"),
             {{reason, QStringLiteral("something-new")}},
             QStringLiteral(
                 "[Preview] Preview from remote device failed — operation could not be completed")},
        });
}

} // namespace

#include "host/probe/MediaFileChecks.h"
#include "host/probe/MediaProbe.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ProbeRecordMediaTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString jpeg(const QString& name, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "JPEG", 80));
        return path;
    }

    // Encodes a short clip with gst-launch; `encoder` is the part between the test source and the muxer.
    QString clip(const QString& name, const QString& encoder, bool withAudio = false, int frames = 10) {
        const QString path = dir.filePath(name);
        QStringList arguments =
            QStringLiteral("-q videotestsrc num-buffers=%1 ! video/x-raw,width=320,height=240,"
                           "framerate=30/1 ! %2 ! mp4mux name=mux ! filesink location=%3")
                .arg(frames)
                .arg(encoder, path)
                .split(QLatin1Char(' '));
        if (withAudio)
            arguments
                << QStringLiteral("audiotestsrc num-buffers=20 ! avenc_aac ! mux.").split(QLatin1Char(' '));
        QProcess process;
        process.start(QStringLiteral("gst-launch-1.0"), arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return path;
    }

    static std::optional<QCborMap> probe(const QString& path, const char* kind) {
        return MediaFileChecks::probeMediaFile(
            QCborMap{{QStringLiteral("path"), path}, {QStringLiteral("kind"), QLatin1String(kind)}});
    }

    QTemporaryDir dir;
};

TEST_F(ProbeRecordMediaTest, JpegAnswersItsOwnSizeWhateverTheDecodeSize) {
    const QSize sizes[] = {{4000, 3000}, {2048, 100}, {10000, 1}, {1, 1}};
    for (const QSize size : sizes) {
        const auto result = probe(jpeg(QStringLiteral("p.jpg"), size), "jpeg");
        ASSERT_TRUE(result) << size.width();
        EXPECT_EQ(*result, (QCborMap{{QStringLiteral("width"), size.width()},
                                     {QStringLiteral("height"), size.height()},
                                     {QStringLiteral("codec"), QStringLiteral("jpeg")},
                                     {QStringLiteral("hasAudio"), false}}));
    }
}

TEST_F(ProbeRecordMediaTest, RefusesWhatIsNotOneCompleteJpeg) {
    const QString good = jpeg(QStringLiteral("good.jpg"), {640, 480});
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile out(dir.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(content);
        return out.fileName();
    };
    QImage png(64, 64, QImage::Format_RGB32);
    png.fill(Qt::red);
    const QString pngPath = dir.filePath(QStringLiteral("real.png"));
    png.save(pngPath, "PNG");

    const std::pair<QCborValue, const char*> cases[] = {
        {QCborMap{{QStringLiteral("path"), pngPath}, {QStringLiteral("kind"), QStringLiteral("jpeg")}},
         "png as jpeg"},
        {QCborMap{{QStringLiteral("path"), write(QStringLiteral("cut.jpg"), bytes.left(bytes.size() / 2))},
                  {QStringLiteral("kind"), QStringLiteral("jpeg")}},
         "truncated"},
        {QCborMap{{QStringLiteral("path"), good}, {QStringLiteral("kind"), QStringLiteral("png")}},
         "kind png"},
        {QCborMap{{QStringLiteral("path"), good}}, "no kind"},
        {QCborMap{{QStringLiteral("path"), 5}, {QStringLiteral("kind"), QStringLiteral("jpeg")}},
         "path not text"},
        {QCborMap{{QStringLiteral("path"), dir.filePath(QStringLiteral("missing.jpg"))},
                  {QStringLiteral("kind"), QStringLiteral("jpeg")}},
         "missing"},
        {QCborValue(QStringLiteral("x")), "not a map"},
    };
    for (const auto& [arguments, label] : cases)
        EXPECT_FALSE(MediaFileChecks::probeMediaFile(arguments)) << label;
}

TEST_F(ProbeRecordMediaTest, Mp4WithH264VideoAnswersSizeDurationAndAudio) {
    const auto plain =
        probe(clip(QStringLiteral("a.mp4"), QStringLiteral("x264enc ! h264parse"), false, 30), "mp4");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->value(QStringLiteral("width")).toInteger(), 320);
    EXPECT_EQ(plain->value(QStringLiteral("height")).toInteger(), 240);
    EXPECT_NEAR(plain->value(QStringLiteral("durationMs")).toInteger(), 1000, 50);
    EXPECT_EQ(plain->value(QStringLiteral("codec")).toString(), QStringLiteral("h264"));
    EXPECT_FALSE(plain->value(QStringLiteral("hasAudio")).toBool());

    const auto withAudio =
        probe(clip(QStringLiteral("b.mp4"), QStringLiteral("x264enc ! h264parse"), true), "mp4");
    ASSERT_TRUE(withAudio);
    EXPECT_TRUE(withAudio->value(QStringLiteral("hasAudio")).toBool());
}

// What is refused as a video; each case runs in a process of its own (see the instantiation).
enum class NotH264Video { hevc, mpeg4, jpeg, missing };

class ProbeRefusesTest : public ProbeRecordMediaTest, public ::testing::WithParamInterface<NotH264Video> {};

TEST_P(ProbeRefusesTest, OtherCodecsAndNonVideo) {
    QString path;
    switch (GetParam()) {
    case NotH264Video::hevc:
        path = clip(QStringLiteral("hevc.mp4"), QStringLiteral("x265enc ! h265parse"));
        break;
    case NotH264Video::mpeg4:
        path = clip(QStringLiteral("mpeg4.mp4"), QStringLiteral("avenc_mpeg4"));
        break;
    case NotH264Video::jpeg:
        path = jpeg(QStringLiteral("photo.jpg"), {64, 64});
        break;
    case NotH264Video::missing:
        path = dir.filePath(QStringLiteral("missing.mp4"));
        break;
    }
    EXPECT_FALSE(probe(path, "mp4"));
}

std::string caseName(const ::testing::TestParamInfo<NotH264Video>& info) {
    static const char* const names[] = {"Hevc", "Mpeg4", "Jpeg", "Missing"};
    return names[int(info.param)];
}

// One case per process: after several refused probes in one process, the leak checker's own thread
// crashed at exit on a dynamic-TLS entry of the main thread (in GCC 12's LeakSanitizer), though every
// case passes and nothing leaks.
INSTANTIATE_TEST_SUITE_P(Cases, ProbeRefusesTest,
                         ::testing::Values(NotH264Video::hevc, NotH264Video::mpeg4, NotH264Video::jpeg,
                                           NotH264Video::missing),
                         caseName);

TEST_F(ProbeRecordMediaTest, ParallelProbesAreEachAnsweredOnce) {
    MediaProbe probes(2);
    const QString photo = jpeg(QStringLiteral("p.jpg"), {800, 600});
    QList<bool> answers;
    for (int i = 0; i < 6; ++i)
        probes.probeRecordMedia(
            QCborMap{{QStringLiteral("path"), i % 2 ? photo : QStringLiteral("/nope")},
                     {QStringLiteral("kind"), QStringLiteral("jpeg")}},
            [&answers](std::optional<QCborMap> result) { answers.append(result.has_value()); });
    EXPECT_TRUE(waitUntil([&] { return answers.size() == 6; }, 10000));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(answers.size(), 6);
    EXPECT_EQ(answers.count(true), 3);
}

// The decoders load beside a probe that is already running, as when a second video arrives while
// the first is checked: the probe's answer is the same.
TEST_F(ProbeRecordMediaTest, PreparingTheDecodersBesideAVideoProbeChangesNoAnswer) {
    const QString video = clip(QStringLiteral("a.mp4"), QStringLiteral("x264enc ! h264parse"), false, 30);
    MediaProbe probes(2);
    std::optional<QCborMap> answer;
    bool answered = false;
    probes.prepareVideoProbe();
    probes.probeRecordMedia(
        QCborMap{{QStringLiteral("path"), video}, {QStringLiteral("kind"), QStringLiteral("mp4")}},
        [&](std::optional<QCborMap> result) {
            answer = std::move(result);
            answered = true;
        });
    probes.prepareVideoProbe();
    ASSERT_TRUE(waitUntil([&] { return answered; }, 60000));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value(QStringLiteral("width")), QCborValue(320));
    EXPECT_EQ(answer->value(QStringLiteral("height")), QCborValue(240));
    EXPECT_EQ(answer->value(QStringLiteral("codec")), QCborValue(QStringLiteral("h264")));
}

// A video arrives in a process whose GStreamer has not started yet, and its plugin registry must be
// built anew (a first start, or plugins changed): the decoders are prepared on one thread while the
// probe runs on another, and the probe still finds every element.
TEST_F(ProbeRecordMediaTest, AProbeWaitsForGstreamerStartedOnAnotherThread) {
    const QString video = clip(QStringLiteral("a.mp4"), QStringLiteral("x264enc ! h264parse"));
    // Each test runs in its own process, so GStreamer starts here, reading an empty registry.
    qputenv("GST_REGISTRY", QFile::encodeName(dir.filePath(QStringLiteral("registry.bin"))));
    MediaProbe probes(2);
    std::optional<QCborMap> answer;
    bool answered = false;
    probes.prepareVideoProbe();
    // The probe starts while the preparing thread builds the registry, which takes far longer.
    waitUntil([] { return false; }, 100);
    probes.probeRecordMedia(
        QCborMap{{QStringLiteral("path"), video}, {QStringLiteral("kind"), QStringLiteral("mp4")}},
        [&](std::optional<QCborMap> result) {
            answer = std::move(result);
            answered = true;
        });
    ASSERT_TRUE(waitUntil([&] { return answered; }, 60000));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value(QStringLiteral("codec")), QCborValue(QStringLiteral("h264")));
}

} // namespace

/*
 * Makes media samples by running the gst-launch-1.0 tool in a child process, and reads and writes
 * plain files for the tests. The encoders build a pipeline text from a shared raw-video source,
 * leave a placeholder for the output path and hand both to one runner. Failures are recorded as
 * non-fatal test expectations, so a path is returned even then.
 */
#include "MediaSamples.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// `pipeline` must still hold a %1 for the output path. The path is inserted before the text is
// split into arguments, so it must contain no spaces or quotes.
QString encode(const QString& path, const QString& pipeline) {
    QProcess process;
    process.start(QStringLiteral("gst-launch-1.0"),
                  QStringList{QStringLiteral("-q")} + QProcess::splitCommand(pipeline.arg(path)));
    // Allows two minutes; waitForFinished also returns false when the program could not be
    // started.
    EXPECT_TRUE(process.waitForFinished(120000)) << pipeline.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << pipeline.toStdString()
                                     << process.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    return path;
}

// Its three placeholders are filled here, before callers append their own %1, so the later
// arg(path) cannot touch the frame count or size.
QString rawVideo(QSize size, int frames) {
    return QStringLiteral(
               "videotestsrc num-buffers=%1 ! video/x-raw,format=I420,width=%2,height=%3,framerate=30/1")
        .arg(frames)
        .arg(size.width())
        .arg(size.height());
}

} // namespace

namespace MediaSamples {

QString jpeg(const QString& folder, const QString& name, QSize size) {
    return encode(QDir(folder).filePath(name),
                  rawVideo(size, 1) + QStringLiteral(" ! jpegenc ! filesink location=%1"));
}

QString h264Mp4(const QString& folder, const QString& name, QSize size, int frames, bool withAudio) {
    // The muxer is named so that the optional audio branch, appended after the file sink, can link
    // to it as `mux.`.
    QString pipeline = rawVideo(size, frames) +
                       QStringLiteral(" ! x264enc speed-preset=ultrafast key-int-max=30 ! h264parse ! "
                                      "mp4mux name=mux ! filesink location=%1");
    if (withAudio)
        pipeline += QStringLiteral(" audiotestsrc num-buffers=20 ! avenc_aac ! mux.");
    return encode(QDir(folder).filePath(name), pipeline);
}

QString mpeg4Mp4(const QString& folder, const QString& name, QSize size, int frames) {
    return encode(QDir(folder).filePath(name),
                  rawVideo(size, frames) + QStringLiteral(" ! avenc_mpeg4 ! mp4mux ! "
                                                          "filesink location=%1"));
}

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString write(const QString& folder, const QString& name, const QByteArray& bytes) {
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    // Truncate drops old content, so rewriting a longer file leaves no tail behind.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

} // namespace MediaSamples

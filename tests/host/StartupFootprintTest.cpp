#include "support/TestSupport.h"

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>

// What the real program has loaded when its window has drawn its first frame: the files mapped into
// it then. A start that loads what its first frame does not need waits for it.

namespace {

const QString iconFontFile =
    QStringLiteral("fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");

// The files mapped into a running process.
QSet<QString> mappedFiles(qint64 pid) {
    QSet<QString> files;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype path = line.indexOf('/');
        if (path >= 0)
            files.insert(QString::fromUtf8(line.mid(path)));
    }
    return files;
}

class StartupFootprint : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        // A returning user's English screen: the home shell alone, in a store of the current version.
        writeQuietPreferences(home_.filePath(QStringLiteral("data")),
                              QJsonObject{{QStringLiteral("vistaro.version"), 2},
                                          {QStringLiteral("vistaro.welcome_completed"), true},
                                          {QStringLiteral("vistaro.locale"), QStringLiteral("en")}});
        QProcessEnvironment environment = programEnvironment(home_.path());
        environment.insert(QStringLiteral("VISTARO_REPORT_FIRST_FRAME"), QStringLiteral("1"));
        program_.setProcessEnvironment(environment);
        program_.setProcessChannelMode(QProcess::MergedChannels);
        // The build tree's root; this test lies two folders down in it.
        const QString buildRoot = qEnvironmentVariable(
            "VISTARO_BINARY_DIR", QCoreApplication::applicationDirPath() + QStringLiteral("/../.."));
        program_.start(buildRoot + QStringLiteral("/host/lumiview"), {});
        ASSERT_TRUE(program_.waitForStarted()) << program_.errorString().toStdString();
        ASSERT_TRUE(waitUntil(
            [&] {
                output_ += program_.readAll();
                if (output_.contains("First frame drawn") && files_.isEmpty())
                    files_ = mappedFiles(program_.processId());
                return !files_.isEmpty() || program_.state() == QProcess::NotRunning;
            },
            60000))
            << output_.toStdString();
        ASSERT_FALSE(files_.isEmpty()) << output_.toStdString();
    }

    void TearDown() override {
        if (const qint64 pid = program_.processId(); pid > 0)
            ::kill(pid_t(pid), SIGTERM);
        if (!program_.waitForFinished(30000))
            program_.kill();
    }

    bool anyMapped(const QString& part) const {
        return std::any_of(files_.begin(), files_.end(),
                           [&](const QString& file) { return file.contains(part); });
    }

    QTemporaryDir home_;
    QProcess program_;
    QByteArray output_;
    QSet<QString> files_;
};

TEST_F(StartupFootprint, LoadsNoMediaLibraryBeforeTheFirstFrame) {
    // GStreamer comes with the first call into it, Qt Multimedia with the first picture shown, and the
    // ICE library and what it brings (TLS, UPnP, HTTP) with webrtcbin, for a session.
    for (const char* library : {"/libgstreamer-1.0.so", "/libgstwebrtc-1.0.so", "/libgstvideo-1.0.so",
                                "/libQt6Multimedia.so", "/libnice.so", "/libgupnp"})
        EXPECT_FALSE(anyMapped(QString::fromLatin1(library))) << library << '\n' << output_.toStdString();
}

TEST_F(StartupFootprint, LoadsNoGLibServiceWhereNoKeyringRuns) {
    // The keyring's client comes with a Secret Service, GIO with a file opened from the records, and
    // GLib's object system with them or with GStreamer; the connectivity watch reads the kernel's
    // notifications itself.
    for (const char* library : {"/libsecret-1.so", "/libgio-2.0.so", "/libgobject-2.0.so"})
        EXPECT_FALSE(anyMapped(QString::fromLatin1(library))) << library << '\n' << output_.toStdString();
}

TEST_F(StartupFootprint, DrawsIconsFromTheTrueTypeFileOfTheIconFont) {
    const QString trueType = QStandardPaths::locate(QStandardPaths::GenericDataLocation, iconFontFile);
    if (trueType.isEmpty())
        GTEST_SKIP() << "The icon font's TrueType file is not installed";
    EXPECT_TRUE(files_.contains(trueType)) << output_.toStdString();
    // Its WOFF and WOFF2 copies are left out: the WOFF2 one is decompressed into memory whole.
    EXPECT_FALSE(anyMapped(QStringLiteral("material-design-icons-iconfont/MaterialIcons-Regular.woff")));
}

TEST_F(StartupFootprint, LoadsNoCjkFontForALatinScreen) {
    EXPECT_FALSE(anyMapped(QStringLiteral("CJK"))) << output_.toStdString();
    EXPECT_FALSE(anyMapped(QStringLiteral("/ipafont"))) << output_.toStdString();
}

} // namespace

#include "core/PackageInfo.h"
#include "e2e/ProgramOptions.h"
#include "i18n/AppLocale.h"
#include "net/http/ApiPaths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr int installLimitMs = 300000;
constexpr int requestLimitMs = 20000;
// The autostart entry is written 2 s after the start-up tasks.
constexpr int autostartLimitMs = 60000;

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `cmake --install` of this build tree into the prefix; the tool's output when it fails.
std::optional<QByteArray> install(const QString& prefix) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(CMAKE_COMMAND),
               {QStringLiteral("--install"), QStringLiteral(BUILD_DIR), QStringLiteral("--prefix"), prefix,
                QStringLiteral("--strip")});
    if (!tool.waitForFinished(installLimitMs) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0)
        return tool.readAll();
    return std::nullopt;
}

// GET info of the program at 127.0.0.1:port, as a peer asks before it knows the certificate.
QJsonObject info(int port) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(apiPath("info"))));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    request.setSslConfiguration(tls);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    waitUntil([&] { return reply->isFinished(); }, requestLimitMs);
    if (!reply->isFinished() || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return {};
    return QJsonDocument::fromJson(reply->readAll()).object();
}

// The installation's files, relative to the prefix: the program, its library, its data and what the
// desktop finds it by.
QStringList installedFiles() {
    const QString id = QStringLiteral(VISTARO_APP_ID);
    const QString bin = QStringLiteral(INSTALL_BINDIR);
    const QString data = QStringLiteral(INSTALL_DATADIR);
    QStringList files{
        bin + QStringLiteral("/lumiview"),
        QStringLiteral(LIBRARY_DIR) + QStringLiteral("/libapp.so"),
        QStringLiteral(LIBRARY_DIR) + QStringLiteral("/libvistaro-video-sink.so"),
        data + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"),
        data + QStringLiteral("/metainfo/") + id + QStringLiteral(".metainfo.xml"),
        data + QStringLiteral("/icons/hicolor/scalable/apps/") + id + QStringLiteral(".svg"),
        QStringLiteral(INSTALL_MANDIR) + QStringLiteral("/man1/lumiview.1.gz"),
        data + QStringLiteral("/doc/vistaro/copyright"),
        data + QStringLiteral("/doc/vistaro/changelog.gz"),
    };
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        files.append(data + QStringLiteral("/icons/hicolor/%1x%1/apps/").arg(size) + id +
                     QStringLiteral(".png"));
    for (const AppLocale locale : allAppLocales())
        files.append(data + QStringLiteral("/vistaro/i18n/") + languageTag(locale) + QStringLiteral(".json"));
    return files;
}

// Installed into a temporary prefix and started from a folder that has nothing to do with the build,
// the program runs on what was installed alone: its library and its video module, its languages, and
// the name and version of its package information.
TEST(InstalledProgram, RunsFromATemporaryPrefixOnWhatWasInstalled) {
    QTemporaryDir root;
    const QString prefix = root.filePath(QStringLiteral("prefix"));
    const std::optional<QByteArray> failure = install(prefix);
    ASSERT_FALSE(failure) << failure->toStdString();
    for (const QString& file : installedFiles())
        EXPECT_TRUE(QFileInfo(prefix + u'/' + file).isFile()) << file.toStdString();

    QString error;
    const std::optional<PackageInfo> package =
        PackageInfo::read(PackageInfo::metadataPath(prefix + QStringLiteral("/" INSTALL_BINDIR)), &error);
    ASSERT_TRUE(package) << error.toStdString();
    EXPECT_EQ(*package, (PackageInfo{QStringLiteral("Vistaro"), QStringLiteral(VISTARO_PACKAGE_VERSION)}));

    const QString program = prefix + QStringLiteral("/" INSTALL_BINDIR "/lumiview");
    ProgramInstance::Options options =
        e2e::programOptions(QStringLiteral("Installed"), std::nullopt, {}, program);
    options.syntheticCameras = 1;
    ProgramInstance installed(options);
    ASSERT_TRUE(installed.waitReady()) << installed.output().toStdString();

    const QJsonObject answer = info(installed.port());
    EXPECT_EQ(answer.value(u"version").toString(), QStringLiteral("V10"));
    EXPECT_EQ(answer.value(u"alias").toString(), QStringLiteral("Installed"));
    EXPECT_EQ(installed.call("settingsScreen").value(u"aboutVersion").toString(),
              QStringLiteral(VISTARO_VERSION_TEXT));
    // A language that is not built in comes from the installed tables.
    const QJsonObject language = installed.call(
        QJsonObject{{QStringLiteral("command"), "setLanguage"}, {QStringLiteral("tag"), "ja"}});
    EXPECT_EQ(language.value(u"language").toString(), QStringLiteral("ja"))
        << QJsonDocument(language).toJson().toStdString();

    const QString maps = QStringLiteral("/proc/%1/maps").arg(installed.processId());
    EXPECT_TRUE(contents(maps).contains((prefix + QStringLiteral("/" LIBRARY_DIR "/libapp.so")).toUtf8()));
    // Qt Multimedia comes with the first picture shown, through the installed video module, and
    // GStreamer with the first call into it.
    EXPECT_FALSE(contents(maps).contains("libQt6Multimedia"));
    EXPECT_FALSE(contents(maps).contains("libgstreamer-1.0"));
    const QJsonObject local = installed.call("startLocalSession");
    EXPECT_EQ(local.value(u"ok"), QJsonValue(true)) << QJsonDocument(local).toJson().toStdString();
    EXPECT_TRUE(contents(maps).contains("libgstwebrtc-1.0"));
    EXPECT_TRUE(contents(maps).contains(
        (prefix + QStringLiteral("/" LIBRARY_DIR "/libvistaro-video-sink.so")).toUtf8()));
    installed.call("endLocalSession");

    // Signing in starts the installed program.
    const QString entry = installed.homeFolder() + QStringLiteral("/config/autostart/vistaro.desktop");
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(entry); }, autostartLimitMs));
    EXPECT_TRUE(contents(entry).contains(("\nExec=\"" + program + "\" /startup\n").toUtf8()))
        << contents(entry).toStdString();

    EXPECT_EQ(installed.stop(), 0);
    const QByteArray log = installed.output();
    EXPECT_FALSE(log.contains("No package information")) << log.toStdString();
    EXPECT_FALSE(log.contains("No language folder found")) << log.toStdString();
}

} // namespace

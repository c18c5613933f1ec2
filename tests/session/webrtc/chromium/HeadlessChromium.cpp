/*
 * Starts the browser on a temporary profile folder and ends it through its process group. The
 * constructor only begins the start, started() waits for its outcome, and logTail() reads the file
 * that receives the browser's output. That file, the settings and the caches lie in the profile
 * folder, which must outlast the process, so profile_ is declared before process_ and is destroyed
 * after it.
 */
#include "session/webrtc/chromium/HeadlessChromium.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

HeadlessChromium::HeadlessChromium(const QString& url) {
    const QStringList arguments{
        QStringLiteral("--headless"),
        QStringLiteral("--no-sandbox"), // we run as root; the namespaces keep it apart instead
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--user-data-dir=") + profile_.path(),
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--autoplay-policy=no-user-gesture-required"),
        // Plain IP candidates instead of <uuid>.local names that webrtcbin cannot resolve.
        QStringLiteral("--disable-features=WebRtcHideLocalIpsWithMdns"),
        QStringLiteral("--enable-logging=stderr"),
        url,
    };
    // The crash reporter writes under the home folder whatever the profile: keep it in the profile.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), profile_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), profile_.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), profile_.filePath(QStringLiteral("cache")));
    process_.setProcessEnvironment(environment);
    // Standard error joins standard output, so the browser's log messages land in browser.log too.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(profile_.filePath(QStringLiteral("browser.log")));
    // Runs in the child before the browser is executed. The child becomes leader of a new group
    // whose id is its own pid, which the destructor counts on; the death signal covers a test
    // process that ends without running the destructor.
    process_.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    process_.start(QStandardPaths::findExecutable(QStringLiteral("chromium")), arguments);
}

HeadlessChromium::~HeadlessChromium() {
    // The pid is 0 once the process has ended, and kill(0) would hit the test's own group. The
    // minus sign addresses the whole group.
    if (process_.processId() > 0)
        ::kill(-pid_t(process_.processId()), SIGKILL);
    process_.waitForFinished(5000);
}

bool HeadlessChromium::started() {
    // Waits up to 10 seconds; false also when no chromium executable was found, as the start then
    // fails.
    return process_.waitForStarted(10000);
}

QString HeadlessChromium::logTail() const {
    QFile file(profile_.filePath(QStringLiteral("browser.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The limit counts bytes, so the text may begin in the middle of a line.
    return QString::fromUtf8(file.readAll().right(4000));
}

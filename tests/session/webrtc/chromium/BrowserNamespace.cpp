/*
 * Starts this test program a second time inside new namespaces, filtered to one test, and turns
 * the exit code and printed output of that run into the result of the calling test. A variable set
 * only in the child's environment tells the two runs apart.
 */
#include "session/webrtc/chromium/BrowserNamespace.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
constexpr char namespaceMarker[] = "VISTARO_CHROMIUM_NAMESPACE";
} // namespace

bool inBrowserNamespace() {
    return qEnvironmentVariableIsSet(namespaceMarker);
}

void runInBrowserNamespace(const QString& innerTest, int limitMs) {
    // GTEST_SKIP returns from this function only, so a caller should have nothing left to do after
    // it.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a network namespace needs root";
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        GTEST_SKIP() << "Chromium is not installed (scripts/deps installs it)";
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        GTEST_SKIP() << "unshare or ip is missing";

    // The steps are joined by &&, so a failed one ends the shell with an error that the exit code
    // check reports. The final exec puts the test program in the shell's place.
    const QString network =
        QStringLiteral(
            "ip link set lo up && ip link add vistaro0 type veth peer name vistaro1 && "
            "ip addr add %1/24 dev vistaro0 && ip link set vistaro1 up && ip link set vistaro0 up && "
            "ip route add default dev vistaro0 && exec \"$@\"")
            .arg(QString::fromLatin1(browserNamespaceAddress));
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(namespaceMarker), QStringLiteral("1"));
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    // Should this run be ended, unshare goes with it and, by --kill-child, the inner program too; as the
    // first process of its process namespace it takes everything it started along.
    inner.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // The second "sh" fills $0, which leaves the program path and the filter as "$@".
    inner.start(unshare,
                {QStringLiteral("--net"), QStringLiteral("--pid"), QStringLiteral("--fork"),
                 QStringLiteral("--kill-child"), QStringLiteral("--mount-proc"), QStringLiteral("--"),
                 QStringLiteral("sh"), QStringLiteral("-c"), network, QStringLiteral("sh"),
                 QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + innerTest});
    // A run killed here doesn't count as a normal exit, so the first assertion below fails and
    // shows its output.
    if (!inner.waitForFinished(limitMs))
        inner.kill();
    inner.waitForFinished();
    const std::string output = inner.readAll().toStdString();
    ASSERT_EQ(inner.exitStatus(), QProcess::NormalExit) << output;
    ASSERT_EQ(inner.exitCode(), 0) << output;
    // A skipped test also exits with 0, so only the text tells it from a passed one.
    if (output.find("[  SKIPPED ] 1 test") != std::string::npos)
        GTEST_SKIP() << output;
    // A filter that matches nothing can exit with 0 as well, hence the demand for exactly one
    // passed test.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    std::cout << output;
}

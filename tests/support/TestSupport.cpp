/*
 * Helpers for tests that wait on events, need repeatable data, or need a display or network of
 * their own. Waiting rests on one polling loop, waitUntil, which also serves the handler count and
 * the start of Xvfb. For X11 checks, rerunOnXvfb starts a server and then this same program again
 * with a marker in its environment, by which isXvfbChild and onXvfbChild tell the inner run from
 * the outer one.
 */
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sched.h>
#include <xcb/xcb.h>

void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

QString fileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    // Size and seed are added: 10 bytes with seed 7 and 11 bytes with seed 6 both use 17 and so
    // begin with the same 10 bytes. Vary only one of them where data must differ.
    QRandomGenerator generator(quint32(size) + seed);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

bool waitUntil(const std::function<bool()>& done, int limitMs) {
    QDeadlineTimer deadline(limitMs);
    // The condition is tested before the deadline, so one that holds already succeeds even with a
    // limit of 0 and without any event being processed.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Without this pause the loop would spin at full load whenever no event is pending.
        QThread::msleep(1);
    }
    return true;
}

RunningHandlers::Scope::Scope(std::shared_ptr<int> count)
    : count_(std::move(count)) {
    ++*count_;
}

RunningHandlers::Scope::~Scope() {
    --*count_;
}

bool RunningHandlers::waitUntilNoneRuns() const {
    // The lambda holds its own share of the count, which stays valid even if an event handled
    // during the wait destroys this object.
    return waitUntil([count = count_] { return *count == 0; });
}

void useSourceLanguageFolder() {
    // A variable that is set but empty counts as unset here.
    if (qEnvironmentVariableIsEmpty("VISTARO_LANGUAGE_DIR"))
        qputenv("VISTARO_LANGUAGE_DIR", sourcePath(QStringLiteral("assets/i18n")).toUtf8());
}

namespace {
constexpr char xvfbChildMarker[] = "VISTARO_X11_CHILD";
}

bool isXvfbChild() {
    return qEnvironmentVariableIsSet(xvfbChildMarker);
}

bool onXvfbChild() {
    return isXvfbChild() && QGuiApplication::platformName() == u"xcb";
}

QByteArray windowThemeVariant(const QWindow& window) {
    // A connection of its own, to the server named by DISPLAY, sees what the server holds and not
    // what Qt believes it has set.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const char name[] = "_GTK_THEME_VARIANT";
    // The 1 asks for the atom only if it exists already; otherwise the reply carries XCB_ATOM_NONE
    // and the value stays empty.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr);
    QByteArray value;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        // The length counts units of four bytes, so 64 reads at most 256 bytes.
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, xcb_window_t(window.winId()), atom->atom,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                                   nullptr);
        if (reply)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
    }
    // Replies belong to the caller and come from malloc; free accepts the null of a failed
    // request.
    std::free(atom);
    xcb_disconnect(connection);
    return value;
}

std::optional<XvfbRun> rerunOnXvfb(const QString& gtestFilter, const QString& screenSize) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return std::nullopt;
    // A display number that no other server holds; Xvfb writes it to its output once it takes
    // connections (its socket file stands a moment earlier). A number that another test's server took
    // meanwhile ends this one at once: the next is tried.
    int display = 100 + int(QCoreApplication::applicationPid() % 800);
    QProcess server;
    XvfbRun run;
    // Process 1234 begins at display 100 + 434 = 534. The fifth failed start, attempt 4, returns
    // the server's error text with the exit code still -1.
    for (int attempt = 0;; ++attempt, ++display) {
        while (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
            ++display;
        server.start(xvfb, {QStringLiteral(":%1").arg(display), QStringLiteral("-displayfd"),
                            QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"), screenSize,
                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        // The wait also ends when the server exits, so a taken number costs no 20 seconds; the
        // last check tells the two outcomes apart.
        const bool ready =
            server.waitForStarted() &&
            waitUntil([&] { return server.canReadLine() || server.state() == QProcess::NotRunning; },
                      20000) &&
            server.state() == QProcess::Running;
        if (ready)
            break;
        run.output = "Xvfb did not start: " + server.readAllStandardError();
        server.kill();
        server.waitForFinished();
        if (attempt == 4)
            return run;
    }

    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    // Inherited by the inner run, where it makes isXvfbChild true.
    environment.insert(QString::fromLatin1(xvfbChildMarker), QStringLiteral("1"));
    // The X11 and D-Bus client libraries keep caches to the end; the shared suppressions cover them.
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       QStringLiteral("suppressions=") +
                           sourcePath(QStringLiteral("tests/support/lsan.supp")));
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + gtestFilter});
    // After two minutes the inner run is killed; the second wait collects its end, and the kill
    // then shows as exit code -1 with the output so far.
    if (!inner.waitForFinished(120000))
        inner.kill();
    inner.waitForFinished();
    run.output = inner.readAll();
    run.exitCode = inner.exitStatus() == QProcess::NormalExit ? inner.exitCode() : -1;
    server.terminate();
    server.waitForFinished();
    return run;
}

bool enterPrivateNetwork() {
    // Runs once per process and keeps its result: another unshare would move the caller into yet
    // another empty namespace.
    static const bool entered = [] {
        // This moves the calling thread, and threads and processes it starts later inherit the
        // namespace, so call it before starting threads that use the network.
        if (::unshare(CLONE_NEWNET) != 0)
            return false;
        return QProcess::execute(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"),
                                                        QStringLiteral("lo"), QStringLiteral("up")}) == 0;
    }();
    return entered;
}

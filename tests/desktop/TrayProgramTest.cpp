// The real program in the tray of a desktop, on a private X server: with a StatusNotifier watcher of
// the test's own on a private session bus, whose menu is read and clicked over the bus as a modern
// panel does; and in an X11 tray (trayer, XEmbed), clicked with the pointer as on an older desktop.
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The panel's side of StatusNotifier: it notes which items register.
class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    QStringList registered;

    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return registered; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) { registered.append(service); }
    void RegisterStatusNotifierHost(const QString&) {}
};

struct MenuLine {
    int id = 0;
    QString label; // "---" for a separator
    bool enabled = true;
};

void readLayout(const QDBusArgument& argument, QList<MenuLine>& lines) {
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    if (id != 0) {
        const bool separator = properties.value(QStringLiteral("type")).toString() == u"separator";
        lines.append(
            {id, separator ? QStringLiteral("---") : properties.value(QStringLiteral("label")).toString(),
             properties.value(QStringLiteral("enabled"), true).toBool()});
    }
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        readLayout(child.variant().value<QDBusArgument>(), lines);
    }
    argument.endArray();
    argument.endStructure();
}

QList<MenuLine> menuOf(QDBusConnection& bus, const QString& service) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"),
                                       QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = bus.call(call, QDBus::Block, 20000);
    QList<MenuLine> lines;
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
        readLayout(reply.arguments()[1].value<QDBusArgument>(), lines);
    return lines;
}

QStringList labelsOf(const QList<MenuLine>& lines) {
    QStringList labels;
    for (const MenuLine& line : lines)
        labels.append(line.label);
    return labels;
}

void click(QDBusConnection& bus, const QString& service, int id) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"),
                                       QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
    call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0)))
         << uint(QDateTime::currentSecsSinceEpoch());
    bus.call(call, QDBus::Block, 20000);
}

// The program started into the tray (only the icon shows) on this X server, with its session bus at
// `busAddress`, and what it has printed.
class TrayedProgram {
public:
    explicit TrayedProgram(const QString& busAddress) {
        const quint16 port = freePort();
        writeQuietPreferences(home_.filePath(QStringLiteral("data")),
                              {{QStringLiteral("vistaro.port"), port}});
        QProcessEnvironment environment = programEnvironment(home_.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.*=false"));
        // Drawn without GL: the software rasteriser's compiled shaders leave allocations that cannot be
        // named for the leak checker.
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        environment.insert(QStringLiteral("VISTARO_AUTOMATION_SOCKET"), automationSocket());
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../../host/lumiview"),
                      {QStringLiteral("/startup")});
        process.waitForStarted();
    }

    ~TrayedProgram() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Whether the program printed the line (waiting for it while the program runs).
    bool seen(const QByteArray& line) {
        return waitUntil(
                   [&] {
                       output += process.readAll();
                       return output.contains(line) || process.state() != QProcess::Running;
                   },
                   60000) &&
               output.contains(line);
    }

    // Once it has ended: ended by itself with 0, through the tray's Quit and its shutdown.
    void expectQuitThroughTheShutdown() {
        EXPECT_TRUE(process.waitForFinished(30000)) << output.toStdString();
        output += process.readAll();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
        const qsizetype quitting = output.indexOf("[TrayHelper] Quitting");
        ASSERT_GE(quitting, 0) << output.toStdString();
        EXPECT_GT(output.indexOf("[Server] Server stopped."), quitting) << output.toStdString();
        EXPECT_FALSE(output.contains("cleanup failed")) << output.toStdString();
    }

    // One command of the program's automation channel; its answer, empty when none came.
    QJsonObject automation(const QJsonObject& command) {
        QLocalSocket socket;
        socket.connectToServer(automationSocket());
        if (!socket.waitForConnected(10000))
            return {};
        socket.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        QByteArray answer;
        while (!answer.contains('\n') && socket.waitForReadyRead(20000))
            answer += socket.readAll();
        return QJsonDocument::fromJson(answer.left(answer.indexOf('\n'))).object();
    }

    QProcess process;
    QByteArray output;

private:
    QString automationSocket() const { return home_.filePath(QStringLiteral("automation.sock")); }

    QTemporaryDir home_;
};

// Runs an X tool on this display; its output, empty when it failed.
QString xTool(const QString& tool, const QStringList& arguments) {
    QProcess run;
    run.start(tool, arguments);
    if (!run.waitForFinished(10000) || run.exitCode() != 0)
        return {};
    return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
}

void rerunOnXvfbOrSkip() {
    const std::optional<XvfbRun> run =
        rerunOnXvfb(QStringLiteral("TrayProgram.") +
                    QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    if (!run)
        GTEST_SKIP() << "no Xvfb";
    EXPECT_EQ(run->exitCode, 0) << run->output.toStdString();
}

TEST(TrayProgram, TheMenuShowsTheWindowAndQuitRunsTheShutdown) {
    if (!isXvfbChild())
        return rerunOnXvfbOrSkip();
    PrivateBus bus;
    if (!bus.start())
        GTEST_SKIP() << "no dbus-daemon for a private bus";
    FakeWatcher watcher;
    QDBusConnection panel = bus.connect(QStringLiteral("panel"));
    ASSERT_TRUE(panel.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(panel.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

    TrayedProgram program(bus.address());
    QByteArray& output = program.output;
    ASSERT_TRUE(program.seen("[Init] Start-up tasks done")) << output.toStdString();
    ASSERT_TRUE(waitUntil([&] { return !watcher.registered.isEmpty(); }, 20000)) << output.toStdString();
    const QString item = watcher.registered.first();

    const QList<MenuLine> menu = menuOf(panel, item);
    ASSERT_EQ(labelsOf(menu), (QStringList{"Show Vistaro", "---", "Quit"})) << output.toStdString();

    click(panel, item, menu[0].id);
    EXPECT_TRUE(program.seen("[TrayHelper] Window shown from the tray")) << output.toStdString();

    // The menu follows the language; the panel reads it again as it does on the menu's change signal.
    program.automation({{QStringLiteral("command"), QStringLiteral("setLanguage")},
                        {QStringLiteral("tag"), QStringLiteral("de")}});
    QList<MenuLine> german;
    EXPECT_TRUE(waitUntil(
        [&] {
            german = menuOf(panel, item);
            return labelsOf(german) == QStringList{"Vistaro anzeigen", "---", "Beenden"};
        },
        20000))
        << labelsOf(german).join(u", ").toStdString() << output.toStdString();

    ASSERT_EQ(german.size(), 3);
    click(panel, item, german[2].id);
    program.expectQuitThroughTheShutdown();
}

// Without a StatusNotifier watcher, the icon embeds itself in the X11 tray: a click on it shows the
// window, and Quit in its menu (the last entry, chosen with the keyboard) runs the shutdown.
TEST(TrayProgram, InAnX11TrayTheIconShowsTheWindowAndItsMenuQuits) {
    if (!isXvfbChild())
        return rerunOnXvfbOrSkip();
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (trayer.isEmpty() || xdotool.isEmpty())
        GTEST_SKIP() << "no trayer or xdotool";
    PrivateBus bus;
    if (!bus.start())
        GTEST_SKIP() << "no dbus-daemon for a private bus";
    QProcess tray;
    tray.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                        QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                        QStringLiteral("--height"), QStringLiteral("32")});
    ASSERT_TRUE(tray.waitForStarted());

    TrayedProgram program(bus.address());
    ASSERT_TRUE(program.seen("[Init] Start-up tasks done")) << program.output.toStdString();
    // The icon's window carries the class "Vistaro"; the program's main window a class of its own.
    const auto windows = [&](const QStringList& filter) {
        return xTool(xdotool, QStringList{QStringLiteral("search")} + filter);
    };
    QString icon;
    ASSERT_TRUE(waitUntil(
        [&] {
            icon = windows({QStringLiteral("--class"), QStringLiteral("^Vistaro$")})
                       .section(QLatin1Char('\n'), 0, 0);
            return !icon.isEmpty();
        },
        20000))
        << program.output.toStdString();
    const QStringList shownMainWindow = {QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                         QStringLiteral("^LUMIVIEW")};
    EXPECT_TRUE(windows(shownMainWindow).isEmpty()) << "started into the tray";

    const auto clickIcon = [&](const QString& button) {
        xTool(xdotool, {QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("8"),
                        QStringLiteral("8"), QStringLiteral("click"), button});
    };
    clickIcon(QStringLiteral("1"));
    EXPECT_TRUE(waitUntil([&] { return !windows(shownMainWindow).isEmpty(); }, 20000))
        << program.output.toStdString();

    clickIcon(QStringLiteral("3"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return windows({QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                            QStringLiteral("^Vistaro$")})
                       .count(QLatin1Char('\n')) >= 1;
        },
        20000))
        << "the menu did not open: " << program.output.toStdString();
    xTool(xdotool, {QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
    program.expectQuitThroughTheShutdown();
    tray.kill();
    tray.waitForFinished(5000);
}

} // namespace

#include "TrayProgramTest.moc"

// The real program in the tray of a desktop: a private X server, and on a private session bus a
// StatusNotifier watcher of the test's own that the program's icon registers with; the menu is read
// and clicked over the bus as a desktop's panel does.
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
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

void click(QDBusConnection& bus, const QString& service, int id) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"),
                                       QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
    call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0)))
         << uint(QDateTime::currentSecsSinceEpoch());
    bus.call(call, QDBus::Block, 20000);
}

TEST(TrayProgram, TheMenuShowsTheWindowAndQuitRunsTheShutdown) {
    if (!isXvfbChild()) {
        const std::optional<XvfbRun> run = rerunOnXvfb(QStringLiteral("TrayProgram.*"));
        if (!run)
            GTEST_SKIP() << "no Xvfb";
        EXPECT_EQ(run->exitCode, 0) << run->output.toStdString();
        return;
    }
    PrivateBus bus;
    if (!bus.start())
        GTEST_SKIP() << "no dbus-daemon for a private bus";
    FakeWatcher watcher;
    QDBusConnection panel = bus.connect(QStringLiteral("panel"));
    ASSERT_TRUE(panel.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(panel.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

    QTemporaryDir home;
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    writeQuietPreferences(home.filePath(QStringLiteral("data")), {{QStringLiteral("vistaro.port"), port}});
    QProcessEnvironment environment = programEnvironment(home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.*=false"));
    // Drawn without GL: the software rasteriser's compiled shaders leave allocations that cannot be
    // named for the leak checker.
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    // Started into the tray: only the icon shows.
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../../host/lumiview"),
                  {QStringLiteral("/startup")});
    ASSERT_TRUE(program.waitForStarted());
    QByteArray output;
    const auto seen = [&](const QByteArray& line) {
        return waitUntil(
                   [&] {
                       output += program.readAll();
                       return output.contains(line) || program.state() != QProcess::Running;
                   },
                   60000) &&
               output.contains(line);
    };
    ASSERT_TRUE(seen("[Init] Start-up tasks done")) << output.toStdString();
    ASSERT_TRUE(waitUntil([&] { return !watcher.registered.isEmpty(); }, 20000)) << output.toStdString();
    const QString item = watcher.registered.first();

    const QList<MenuLine> menu = menuOf(panel, item);
    QStringList labels;
    for (const MenuLine& line : menu)
        labels.append(line.label);
    ASSERT_EQ(labels, (QStringList{"Show Vistaro", "---", "Quit"})) << output.toStdString();

    click(panel, item, menu[0].id);
    EXPECT_TRUE(seen("[TrayHelper] Window shown from the tray")) << output.toStdString();

    click(panel, item, menu[2].id);
    EXPECT_TRUE(program.waitForFinished(30000)) << output.toStdString();
    output += program.readAll();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    const qsizetype quitting = output.indexOf("[TrayHelper] Quitting");
    ASSERT_GE(quitting, 0) << output.toStdString();
    EXPECT_GT(output.indexOf("[Server] Server stopped."), quitting) << output.toStdString();
    EXPECT_FALSE(output.contains("cleanup failed")) << output.toStdString();
}

} // namespace

#include "TrayProgramTest.moc"

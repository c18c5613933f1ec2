#pragma once

#include "automation/AutomationCommands.h"
#include "core/Container.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QLocalServer>
#include <QString>
#include <memory>

class QLocalSocket;

// A channel through which tests of the whole program act as its user: a local socket, reachable by
// this user only, that takes one JSON object per line ({"command": ..., arguments}) and answers each
// with one JSON line ({"ok": true, ...} or {"ok": false, "error": text}; a webcam failure's text is its
// stable code). Each command does what a
// button of the screens does, through the same calls:
//   addDeviceByAddress {address}  the lookup of "Look up IP address" ("host[:port]") -> {device}
//   nearbyDevices                 the nearby-device list -> {devices}
//   favoriteDevices               the paired devices -> {devices}, pair ids only as SHA-256 digests
//   requestPairing {fingerprint}  pairing with a device found nearby or by address, without the
//                                 confirmation sheet (as the add-device list does) -> {kind, message, error}
//   pairingPage                   the incoming request page -> {open, device}
//   approvePairing, declinePairing  its Approve and Decline buttons -> {done}
//   screenshot {path}, windowSize {width, height}, openTab {index}, openDevice {fingerprint},
//   openLocalLive, setLanguage {tag}, setTheme {mode}, recordsView {grid}, closePage, liveState,
//   livePhoto, liveRecord {on}, endWatching, finishWelcome   the window and its screens (see UiCommands)
// Commands of one connection run one after another; answers never carry keys or pair ids.
class AutomationChannel : public QObject {
    Q_OBJECT
public:
    // The environment variable that names the socket's path; without it there is no channel.
    static constexpr char socketVariable[] = "VISTARO_AUTOMATION_SOCKET";

    explicit AutomationChannel(Container& container, QObject* parent = nullptr);
    ~AutomationChannel() override;

    // Listens on `path` (a stale socket file there is replaced); false, and logged, when it cannot.
    bool listen(const QString& path);

    // The main window, which the window commands act on.
    void setWindow(QQuickWindow* window) { commands_.setWindow(window); }

    static constexpr qsizetype lineLimit = 65536;

private:
    struct Connection {
        QByteArray buffer;
        bool serving = false;
    };

    void accept();
    void receive(QLocalSocket* socket);
    QCoro::Task<void> serve(QLocalSocket* socket);
    QCoro::Task<QByteArray> answer(QByteArray line);

    AutomationCommands commands_;
    QLocalServer server_;
    QHash<QLocalSocket*, Connection> connections_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The channel of this program, made when first read (it listens only once told where).
inline const Provider<AutomationChannel> automationChannelProvider{
    "automationChannelProvider",
    [](Container& container) { return std::make_shared<AutomationChannel>(container); }};

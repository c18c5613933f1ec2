/*
 * Stands in for the services behind the settings models, so that their tests need no server,
 * network or firewall. A test sets the public fields, runs a model, and then compares the recorded
 * calls, often as an exact list. The coroutines never suspend: each records its call, then throws
 * or returns the prepared result, and an exception reaches whoever awaits the task.
 */
#pragma once

#include "ui/settings/SettingsServices.h"

#include <QStringList>
#include <functional>
#include <stdexcept>

// The settings screens' services as a test sets them: every call is written to `calls`, results are
// given ahead.
class FakeSettingsServices : public SettingsServices {
public:
    bool running = true;
    QStringList ips{QStringLiteral("192.168.0.2")};
    // In order of calling, with arguments appended, as in "restartServerWith My Device 50001". The
    // two plain getters leave no entry, so reading them does not disturb an exact comparison.
    QStringList calls;
    bool restartFails = false;
    bool multicastFails = false;
    std::optional<std::pair<QString, int>> restartedWith;
    // An empty list is a successful answer with no cameras; nullopt makes listCameras throw.
    std::optional<QList<Camera>> cameras = QList<Camera>{};
    std::optional<QString> firewallRefusal;
    // Runs inside resetAllData after the call is recorded. The default does nothing but must stay
    // callable, as calling an empty std::function throws.
    std::function<void()> onReset = [] {};

    bool serverRunning() const override { return running; }
    QStringList localIps() const override { return ips; }

    QCoro::Task<std::optional<std::pair<QString, int>>> restartServerWith(QString alias, int port) override {
        // Recorded before the failure check, so a failed restart shows up in the list too.
        calls << QStringLiteral("restartServerWith %1 %2").arg(alias).arg(port);
        if (restartFails)
            throw std::runtime_error("address in use");
        // Wrapping an optional this way deduces the same optional type and makes a copy, not an
        // optional inside an optional.
        co_return std::optional(restartedWith);
    }
    void clearNearbyDevices() override { calls << QStringLiteral("clearNearbyDevices"); }
    QCoro::Task<void> restartMulticast() override {
        calls << QStringLiteral("restartMulticast");
        if (multicastFails)
            throw std::runtime_error("no multicast");
        co_return;
    }
    QCoro::Task<void> smartScan(bool afterServerStart) override {
        calls << QStringLiteral("smartScan %1").arg(afterServerStart);
        co_return;
    }
    QCoro::Task<QList<Camera>> listCameras() override {
        calls << QStringLiteral("listCameras");
        if (!cameras)
            throw std::runtime_error("no camera service");
        co_return QList<Camera>(*cameras); // a copy: co_return would move from the member
    }
    QCoro::Task<std::optional<QString>> addFirewallRules(QString portText, QString multicastText) override {
        calls << QStringLiteral("addFirewallRules %1 %2").arg(portText, multicastText);
        co_return std::optional(firewallRefusal);
    }
    void initTray() override { calls << QStringLiteral("initTray"); }
    void applyThemeBrightness() override { calls << QStringLiteral("applyThemeBrightness"); }
    QCoro::Task<void> resetAllData() override {
        calls << QStringLiteral("resetAllData");
        onReset();
        co_return;
    }
};

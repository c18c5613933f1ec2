/*
 * Stands in for the network side of the device screens and builds the devices the tests use.
 * Getters return plain fields, while actions first append a line to the log and then fail, wait or
 * return as the flags say. One gate serves the held fetch, pairing and scan, so a test sets its
 * hold flag before it triggers the action. The two helpers at the end make a nearby device and the
 * matching paired entry, tied together by the fingerprint.
 */
#pragma once

#include "ui/devices/DeviceServices.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QStringList>
#include <functional>
#include <stdexcept>

// The screens' services as a test sets them: every call is written to `calls`, results are given
// ahead, and a held call waits until `release()`.
class FakeDeviceServices : public DeviceServices {
public:
    // The gate is started but not finished, so a coroutine that awaits its future stays suspended
    // until release().
    FakeDeviceServices() { gate.start(); }

    NearbyDevicesState nearbyState;
    // The fingerprint is the letter e repeated, so a nearby device built with that letter would
    // look like this computer.
    Device thisDeviceState{QStringLiteral("192.168.0.2"),    41291,
                           QStringLiteral("e").repeated(40), QStringLiteral("Desk"),
                           QStringLiteral("Linux"),          DeviceType::windows};
    bool running = true;
    std::optional<IncomingSession> incoming;

    QStringList calls;
    // Makes both restart calls throw after they are logged; the awaiting model receives the
    // exception.
    bool restartFails = false;
    std::optional<std::pair<QString, int>> restartedWith;
    std::optional<Device> fetched;
    bool holdFetch = false;
    // Counted after the hold, so it tells a test when a held fetch has really gone on.
    int fetchesDone = 0;
    bool holdPair = false;
    bool holdScan = false;
    // Does nothing by default but is never empty, since calling an empty std::function throws.
    std::function<void()> onCleanup = [] {};

    // Replaces the whole list and the scan flag, then announces the change. Leaving out the second
    // argument therefore also ends a running scan. Tests that write running or incoming directly
    // emit changed() themselves.
    void setNearby(QList<Device> devices, bool scanning = false) {
        nearbyState.devices = std::move(devices);
        nearbyState.scanningNow = scanning;
        Q_EMIT changed();
    }
    // Lets every held call go on (once per test).
    void release() { gate.finish(); }

    NearbyDevicesState nearby() const override { return nearbyState; }
    Device thisDevice() const override { return thisDeviceState; }
    bool serverRunning() const override { return running; }
    std::optional<IncomingSession> incomingSession() const override { return incoming; }

    QCoro::Task<void> quickScan() override {
        calls << QStringLiteral("quickScan");
        co_return;
    }
    QCoro::Task<void> smartScan(bool afterServerStart) override {
        // Flags are logged as 1 or 0, as in "smartScan 1".
        calls << QStringLiteral("smartScan %1").arg(afterServerStart);
        co_return;
    }
    QCoro::Task<void> triggerSmartScan() override {
        calls << QStringLiteral("triggerSmartScan");
        if (holdScan)
            co_await gate.future();
    }
    QCoro::Task<void> restartServer() override {
        calls << QStringLiteral("restartServer");
        if (restartFails)
            throw std::runtime_error("address in use");
        co_return;
    }
    QCoro::Task<std::optional<std::pair<QString, int>>> restartServerWith(QString alias, int port) override {
        calls << QStringLiteral("restartServerWith %1 %2").arg(alias).arg(port);
        if (restartFails)
            throw std::runtime_error("address in use");
        co_return restartedWith;
    }
    void clearNearbyDevices() override { calls << QStringLiteral("clearNearbyDevices"); }
    QCoro::Task<std::optional<Device>> fetchDeviceInfo(QString host, int port) override {
        calls << QStringLiteral("fetchDeviceInfo %1 %2").arg(host).arg(port);
        if (holdFetch)
            co_await gate.future();
        ++fetchesDone;
        co_return fetched;
    }
    QCoro::Task<void> pairWithDevice(Device device, bool confirm) override {
        calls << QStringLiteral("pairWithDevice %1 %2").arg(device.alias).arg(confirm);
        if (holdPair)
            co_await gate.future();
    }
    QCoro::Task<void> endIncomingSession() override {
        calls << QStringLiteral("endIncomingSession");
        co_return;
    }
    QCoro::Task<void> cleanupUnpairedDevice(FavoriteDevice device) override {
        calls << QStringLiteral("cleanupUnpairedDevice %1").arg(device.alias);
        onCleanup();
        co_return;
    }
    void applyPeerPermissions(const FavoriteDevice& device) override {
        calls << QStringLiteral("applyPeerPermissions %1").arg(device.alias);
    }

private:
    QPromise<void> gate;
};

// A nearby device of a type; its fingerprint is its letter repeated.
inline Device nearbyDevice(const QString& alias, DeviceType type, QChar letter, const QString& ip = {}) {
    // Without an address, one is made from the letter's code: 'a' is 97 and gives 192.168.0.97.
    // The remainder keeps the last number below 200.
    return Device{ip.isEmpty() ? QStringLiteral("192.168.0.%1").arg(int(letter.unicode()) % 200) : ip,
                  41291,
                  QString(letter).repeated(40),
                  alias,
                  std::nullopt,
                  type};
}

// Copies what identifies the device and leaves the permissions and the edited name at their
// defaults. Entries made here share one pair id, so tell them apart by fingerprint or id. The
// fingerprint must not be empty, because its first letter forms the id.
inline FavoriteDevice pairedDevice(const Device& device) {
    FavoriteDevice favorite;
    favorite.id = QString(device.fingerprint.front()).repeated(32);
    favorite.fingerprint = device.fingerprint;
    favorite.ip = device.ip;
    favorite.port = device.port;
    favorite.alias = device.alias;
    favorite.deviceType = device.deviceType;
    favorite.pairId = QStringLiteral("p").repeated(32);
    return favorite;
}

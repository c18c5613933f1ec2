#pragma once

#include "ProgramEnvironment.h"
#include "e2e/controller/HostInstance.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>

// A command of the automation channel, with one text argument when `key` is given; made outside the
// coroutines, as GCC 12 cannot keep an initializer list in a coroutine's frame.
inline QJsonObject automationCommand(const QString& name, const QString& key = {},
                                     const QString& value = {}) {
    QJsonObject object;
    object.insert(QStringLiteral("command"), name);
    if (!key.isEmpty())
        object.insert(key, value);
    return object;
}

inline QByteArray compactJson(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Two real programs on loopback, each with its own data folders: A (the viewer, with two synthetic
// cameras of its own) paired with B (the host), as their pairing pages do it.
struct PairedPrograms {
    QTemporaryDir viewerHome;
    QTemporaryDir hostHome;
    std::unique_ptr<HostInstance> viewer;
    std::unique_ptr<HostInstance> host;
    QString hostFingerprint;

    // Starts both and pairs them; false, with both outputs printed, when that fails.
    QCoro::Task<bool> start(QString program) {
        viewer = std::make_unique<HostInstance>(HostInstance::Options{program, viewerHome.path(),
                                                                      programEnvironmentIn(viewerHome.path()),
                                                                      2, QStringLiteral("Viewer")});
        host = std::make_unique<HostInstance>(
            HostInstance::Options{program, hostHome.path(), programEnvironmentIn(hostHome.path())});
        if (!co_await viewer->waitReady() || !co_await host->waitReady()) {
            std::fprintf(stderr, "a program did not start:\n%s\n%s\n", viewer->output().constData(),
                         host->output().constData());
            co_return false;
        }
        const QJsonObject found = co_await viewer->automation(
            automationCommand(QStringLiteral("addDeviceByAddress"), QStringLiteral("address"),
                              QStringLiteral("127.0.0.1:%1").arg(host->port())));
        hostFingerprint = found.value(u"device").toObject().value(u"fingerprint").toString();
        // The request waits for B's answer, which its pairing page gives.
        auto pairing = viewer->automation(automationCommand(QStringLiteral("requestPairing"),
                                                            QStringLiteral("fingerprint"), hostFingerprint),
                                          std::chrono::seconds(60));
        const bool approved = co_await host->approvePairing();
        const QJsonObject paired = co_await std::move(pairing);
        if (!approved || paired.value(u"kind").toString() != u"paired") {
            std::fprintf(stderr, "pairing failed: %s\n", compactJson(paired).constData());
            co_return false;
        }
        co_return true;
    }

    // A's outgoing session as its automation channel shows it; empty when there is none.
    QCoro::Task<QJsonObject> viewerSession() {
        const QJsonObject state =
            co_await viewer->automation(automationCommand(QStringLiteral("sessionState")));
        co_return state.value(u"session").toObject();
    }

    // Asks both to end as the system does; prints the output of one that did not end cleanly.
    void stop() {
        for (HostInstance* instance : {viewer.get(), host.get()}) {
            if (const int exitCode = instance->stop(); exitCode != 0)
                std::fprintf(stderr, "a program ended with %d:\n%s\n", exitCode,
                             instance->output().constData());
        }
    }
};

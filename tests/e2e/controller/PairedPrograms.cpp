/*
 * Brings up two program instances, lets the viewer find the host by address, and pairs them
 * through their automation channels. start() has to come first: it creates both instances and
 * records the host's fingerprint, which the pairing request needs. Each step that fails ends it
 * with a text, so an empty string means paired.
 */
#include "e2e/controller/PairedPrograms.h"

QCoro::Task<QString> PairedPrograms::start(QString program, QProcessEnvironment added,
                                           std::chrono::milliseconds startLimit) {
    ProgramInstance::Options viewerOptions;
    viewerOptions.program = program;
    viewerOptions.environment = added;
    viewerOptions.alias = QStringLiteral("Viewer");
    viewer = std::make_unique<ProgramInstance>(viewerOptions);
    ProgramInstance::Options hostOptions;
    hostOptions.program = program;
    hostOptions.environment = added;
    host = std::make_unique<ProgramInstance>(hostOptions);
    // Both processes were launched by their constructors, so the host goes on starting while the
    // viewer is awaited. Each wait has the full startLimit.
    const bool viewerReady = co_await viewer->whenReady(startLimit);
    const bool hostReady = co_await host->whenReady(startLimit);
    if (!viewerReady || !hostReady)
        co_return QStringLiteral("a program did not start:\n") + QString::fromUtf8(viewer->output()) + u'\n' +
            QString::fromUtf8(host->output());

    const QJsonObject found = co_await viewer->automation(
        automationCommand(QStringLiteral("addDeviceByAddress"), QStringLiteral("address"), host->address()));
    hostFingerprint = found.value(u"device").toObject().value(u"fingerprint").toString();
    if (hostFingerprint.isEmpty())
        co_return QStringLiteral("the host was not found: ") + QString::fromUtf8(compactJson(found));
    // The request waits for B's answer, which its pairing page gives.
    auto pairing = viewer->automation(
        automationCommand(QStringLiteral("requestPairing"), QStringLiteral("fingerprint"), hostFingerprint),
        std::chrono::seconds(60));
    // A QCoro task runs as soon as it is created, so the request is already under way. Awaiting it
    // before approving would hold the viewer's request open with nobody to answer it.
    const bool approved = co_await host->approvePairing();
    // The request is awaited even when approval failed, so it has finished before this coroutine
    // returns.
    const QJsonObject paired = co_await std::move(pairing);
    if (!approved)
        co_return QStringLiteral("the host's pairing page did not approve:\n") +
            QString::fromUtf8(host->output());
    if (paired.value(u"kind").toString() != u"paired")
        co_return QStringLiteral("pairing failed: ") + QString::fromUtf8(compactJson(paired));
    co_return QString();
}

QCoro::Task<QJsonObject> PairedPrograms::viewerSession() {
    const QJsonObject state = co_await viewer->automation(automationCommand(QStringLiteral("sessionState")));
    co_return state.value(u"session").toObject();
}

// Both pointers are dereferenced, so start() must have created the instances. A failure of the
// viewer does not keep the host from being stopped, and both reports are joined.
QString PairedPrograms::stop() {
    QString failures;
    for (ProgramInstance* instance : {viewer.get(), host.get()}) {
        if (const int exitCode = instance->stop(); exitCode != 0)
            failures += QStringLiteral("%1 ended with %2:\n").arg(instance->name()).arg(exitCode) +
                        QString::fromUtf8(instance->output());
    }
    return failures;
}

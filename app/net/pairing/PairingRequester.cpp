/*
 * Runs one pairing attempt from the optional question to the user up to the stored device.
 * pairWithDevice leads: sendPairRequest sends the message and turns exceptions into data, then
 * refusalOutcome explains a failure or storePairing checks and saves an approval. Outcomes with a
 * message pass through report, which shows them while a screen is up and hands them back to the
 * caller. The object may be destroyed while a coroutine waits, so the alive flag is copied
 * beforehand and checked before members are used again.
 */
#include "net/pairing/PairingRequester.h"

#include "core/ConsoleLog.h"
#include "core/Loggers.h"
#include "core/wire/StrictJson.h"
#include "i18n/Translations.h"
#include "net/client/PeerCertificatePins.h"
#include "net/client/PeerHttpClient.h"
#include "net/client/PeerRequestError.h"
#include "net/client/PeerUrls.h"
#include "net/discovery/SameFingerprint.h"
#include "net/pairing/PairDto.h"
#include "net/pairing/PairingScreen.h"

#include <exception>

namespace {

PairingOutcome failure(const QString& message) {
    return PairingOutcome{PairingOutcome::Kind::failed, message, true};
}

} // namespace

PairingRequester::PairingRequester(Dependencies deps)
    : deps_(std::move(deps)) {}

PairingRequester::~PairingRequester() {
    *alive_ = false;
}

FavoriteDevice PairingRequester::pendingDeviceFor(const Device& device) const {
    // A device already stored keeps its stored alias; a new one takes the alias it announced.
    // pairId is not set here, as it comes only with the peer's reply.
    const std::optional<FavoriteDevice> existing = deps_.favorites->findByFingerprint(device.fingerprint);
    FavoriteDevice pending;
    pending.id = deps_.newPairId();
    pending.fingerprint = device.fingerprint;
    pending.ip = device.ip;
    pending.port = device.port;
    pending.alias = existing ? existing->alias : device.alias;
    pending.deviceType = device.deviceType;
    pending.deviceModel = device.deviceModel;
    if (existing)
        pending.keepUserChoicesOf(*existing);
    return pending;
}

PairingOutcome PairingRequester::report(PairingOutcome outcome) const {
    // Returns the outcome whether or not it was shown, so callers can report and return in one
    // step. An empty message shows nothing.
    if (deps_.screen && deps_.screen->isShown() && !outcome.message.isEmpty()) {
        if (outcome.isError)
            deps_.screen->showError(outcome.message);
        else
            deps_.screen->showInfo(outcome.message);
    }
    return outcome;
}

QCoro::Task<PairingOutcome> PairingRequester::pairWithDevice(Device device, bool confirm) {
    // Held in the coroutine's frame, so it can be read even after this object is gone.
    const std::shared_ptr<bool> alive = alive_;
    // Without a shown screen there is nobody to ask, and pairing goes ahead even with confirm set.
    if (confirm && deps_.screen && deps_.screen->isShown()) {
        const bool confirmed = co_await deps_.screen->confirmPairing(device);
        // A declined question gives the default outcome: notSent, no message, no error.
        if (!*alive || !confirmed)
            co_return PairingOutcome{};
    }
    const FavoriteDevice pending = pendingDeviceFor(device);
    const QString name = pending.displayName();
    const PairingExchange exchange = co_await sendPairRequest(device, pending);
    // The object is gone, so the failure is returned without a message and without report, which
    // would use deps_.
    if (!*alive)
        co_return PairingOutcome{PairingOutcome::Kind::failed, {}, true};
    if (!exchange.reply || !exchange.reply->isSuccess()) {
        const PairingOutcome refused = co_await refusalOutcome(device, name, exchange);
        co_return refused;
    }
    deps_.addLog(QStringLiteral("[TCP] Pairing response from %1: %2")
                     .arg(device.alias, QString::number(exchange.reply->status)));
    // A success status other than 200 is not taken as an approval, so nothing is stored and the
    // user reads the code.
    if (exchange.reply->status != 200)
        co_return report(failure(text(TextKey::errorPairingFailedWithCode, exchange.reply->status, name)));
    co_return storePairing(device, pending, *exchange.reply);
}

QCoro::Task<PairingRequester::PairingExchange> PairingRequester::sendPairRequest(Device device,
                                                                                 FavoriteDevice pending) {
    const Device own = deps_.thisDevice();
    // The pin must be in place before the request goes out, so that the connection is held to the
    // announced fingerprint.
    deps_.pins->addFingerprintPin(device.fingerprint, device.ip, device.port);
    const PairDto body{
        RegisterDto{own.alias, own.deviceModel, own.deviceType, own.fingerprint, own.port, protocolVersion},
        pending.id};
    deps_.addLog(QStringLiteral("[TCP] Sending /PAIR to %1, %2").arg(device.alias, device.ip));
    // Shown before sending, because the reply comes only after the other user decides. The
    // returned outcome is dropped; notSent serves here just to carry the text.
    report(PairingOutcome{PairingOutcome::Kind::notSent,
                          text(TextKey::noticePairingRequestSent, pending.displayName()), false});

    // Stays without a reply when sending throws. Only a PeerRequestError also records its kind,
    // which refusalOutcome needs to decide on a probe. After the wait only this local is touched,
    // so the object may be gone by then.
    PairingExchange exchange;
    try {
        const QUrl url = apiRouteUrl(ApiRoute::pair, device);
        const QList<QPair<QByteArray, QByteArray>> headers{{"content-type", "application/json"}};
        const QByteArray json = body.toJson();
        exchange.reply = co_await deps_.client->send("POST", url, headers, json);
    } catch (const PeerRequestError& error) {
        exchange.transportFailure = error.kind();
        exchange.failureText = QString::fromUtf8(error.what());
    } catch (const std::exception& error) {
        exchange.failureText = QString::fromUtf8(error.what());
    }
    co_return exchange;
}

QCoro::Task<PairingOutcome> PairingRequester::refusalOutcome(Device device, QString name,
                                                             PairingExchange exchange) {
    const std::shared_ptr<bool> alive = alive_;
    const QString failureText = exchange.reply ? describePeerError(*exchange.reply) : exchange.failureText;
    deps_.addLog(QStringLiteral("[TCP] Error while pairing with %1: %2").arg(device.alias, failureText));
    if (exchange.reply) {
        switch (exchange.reply->status) {
        case 403:
            co_return report(failure(text(TextKey::errorPairingDeclined, name)));
        case 409:
            co_return report(failure(text(TextKey::errorPairingBusy, name)));
        // PairingHost answers 429 while an address waits out its cooldown, so the user gets a
        // notice and not an error, although the attempt still counts as failed.
        case 429:
            co_return report(PairingOutcome{PairingOutcome::Kind::failed,
                                            text(TextKey::noticeWaitingForApproval, name), false});
        default:
            co_return report(failure(text(TextKey::errorCouldNotPairWith, name)));
        }
    }
    // Only a connection that never came about suggests an offline device. Other failures, such as
    // an exception without a kind, are reported without a probe.
    const bool unreachable = exchange.transportFailure &&
                             (*exchange.transportFailure == PeerRequestError::Kind::connectionFailed ||
                              *exchange.transportFailure == PeerRequestError::Kind::connectTimeout);
    if (!unreachable)
        co_return report(failure(text(TextKey::errorCouldNotPairWith, name)));
    // The probe suspends again, so the alive flag is checked once more before report uses deps_.
    const bool answered = co_await deps_.probeDevice(device);
    if (!*alive)
        co_return PairingOutcome{PairingOutcome::Kind::failed, {}, true};
    co_return report(failure(answered ? text(TextKey::errorCouldNotPairWith, name)
                                      : text(TextKey::errorDeviceOffline, name)));
}

PairingOutcome PairingRequester::storePairing(const Device& device, const FavoriteDevice& pending,
                                              const PeerReply& reply) {
    const QString name = pending.displayName();
    PairDto answer;
    try {
        answer = PairDto::fromJson(readJsonObject(reply.body));
    } catch (const FormatError&) {
        return report(failure(text(TextKey::errorPairingInvalidResponse, name)));
    }
    // The reply must name the fingerprint the device announced; otherwise the answer counts as
    // invalid and nothing is stored.
    if (!sameFingerprint(answer.info.fingerprint, device.fingerprint)) {
        deps_.addLog(QStringLiteral("[TCP] Pairing fingerprint mismatch from %1").arg(device.alias));
        return report(failure(text(TextKey::errorPairingInvalidResponse, name)));
    }
    // Completes the pair of ids: id is the one we sent to the peer, pairId the one it assigned to
    // us in its reply.
    FavoriteDevice paired = pending;
    paired.pairId = answer.pairId;
    try {
        // Success is reported only after the save, so a device that could not be stored is never
        // announced as paired.
        deps_.favorites->save(paired);
    } catch (const std::exception& error) {
        qCWarning(logNetwork).noquote()
            << withError(QStringLiteral("Could not store the paired device %1").arg(device.alias),
                         QString::fromUtf8(error.what()));
        return report(failure(text(TextKey::errorCouldNotPairWith, name)));
    }
    return report(PairingOutcome{PairingOutcome::Kind::paired, text(TextKey::noticePairedWith, name), false});
}

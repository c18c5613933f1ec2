/*
 * Takes a pairing request from its first check to the final reply. handlePairRequest runs the
 * checks, pendingDeviceFor builds the device entry, and awaitAnswer fills the single pending slot
 * and suspends until the request ends. The slot and the cooldown table are shared by all requests
 * and have no lock, so they belong to one thread. awaitAnswer keeps its own copy of the alive
 * flag, so that on waking it can tell whether the host still exists.
 */
#include "net/pairing/PairingHost.h"

#include "core/Loggers.h"
#include "net/discovery/ServerPort.h"
#include "net/guards/JsonObjectBody.h"
#include "net/guards/RequestGuards.h"
#include "net/http/JsonResponse.h"
#include "net/pairing/PairDto.h"

#include <QCoro/QCoroSignal>
#include <QTimer>

namespace {

HttpResponse refusal(int status, const char* message) {
    return jsonResponse(status, std::nullopt, false, QString::fromLatin1(message));
}

// A time shortened by a test variable, never lengthened.
std::chrono::milliseconds shortenedForTests(const char* variable, std::chrono::milliseconds limit,
                                            const char* logFormat) {
    // ok stays false when the variable is unset or is no int. With a limit of 300000 ms, 2000 is
    // taken, while 0, -5 and 300000 leave the limit as it is.
    bool ok = false;
    const qint64 requested = qEnvironmentVariableIntValue(variable, &ok);
    if (!ok || requested <= 0 || requested >= limit.count())
        return limit;
    qCInfo(logNetwork).noquote() << QString::fromLatin1(logFormat).arg(requested);
    return std::chrono::milliseconds(requested);
}

} // namespace

std::chrono::milliseconds PairingHost::approvalLimitFromEnvironment() {
    return shortenedForTests("VISTARO_TEST_PAIRING_LIMIT_MS", approvalLimit,
                             "Pairing requests wait %1 ms for an answer");
}

std::chrono::milliseconds PairingHost::refusalCooldownFromEnvironment() {
    return shortenedForTests("VISTARO_TEST_PAIRING_COOLDOWN_MS", refusalCooldown,
                             "An address refused pairing waits %1 ms before it may ask again");
}

PairingHost::PairingHost(Dependencies deps)
    : deps_(std::move(deps)) {}

PairingHost::~PairingHost() {
    *alive_ = false;
    // Wakes the waiting coroutine instead of leaving it suspended. The flag is cleared first, so
    // on waking it skips the slot, the dependency calls and the cooldown.
    if (pending_)
        pending_->answer(false);
}

FavoriteDevice PairingHost::pendingDeviceFor(const RegisterDto& info, const QString& fingerprint,
                                             const QString& pairId, const QString& remoteIp,
                                             int ownPort) const {
    const std::optional<FavoriteDevice> existing = deps_.favorites->findByFingerprint(fingerprint);
    FavoriteDevice pending;
    // Two ids cross here: id is the one we assign to the requester and send back in the reply,
    // pairId the one it assigned to us.
    pending.id = deps_.newPairId();
    pending.fingerprint = fingerprint;
    pending.ip = remoteIp;
    // A requester whose server is stopped sends -1; it is kept as a device with no server known, and
    // so is any other number that is no port.
    pending.port = !info.port                 ? ownPort
                   : isServerPort(*info.port) ? int(*info.port)
                                              : FavoriteDevice::noServerPort;
    pending.alias = info.alias;
    pending.deviceType = info.deviceType.value_or(DeviceType::unknown);
    pending.deviceModel = info.deviceModel;
    pending.pairId = pairId;
    // Runs after the fields are filled from the request, so that these cannot overwrite the
    // choices kept from the stored entry.
    if (existing)
        pending.keepUserChoicesOf(*existing);
    return pending;
}

bool PairingHost::coolingDown(const QString& address) {
    const auto found = cooldowns_.constFind(address);
    if (found == cooldowns_.constEnd())
        return false;
    if (!found->hasExpired())
        return true;
    // Expired entries go on lookup as well as in the sweep of startCooldown.
    cooldowns_.erase(found);
    return false;
}

void PairingHost::startCooldown(const QString& address) {
    cooldowns_.removeIf([](const auto& entry) { return entry.value().hasExpired(); });
    // Only a new address needs room; one already listed just gets a new deadline. With 256 running
    // entries, a new address evicts the one that ends soonest, leaving 255, and the insert makes
    // it 256 again.
    if (cooldowns_.size() >= cooldownEntries && !cooldowns_.contains(address)) {
        auto soonest = cooldowns_.begin();
        for (auto it = cooldowns_.begin(); it != cooldowns_.end(); ++it)
            if (it.value() < soonest.value())
                soonest = it;
        cooldowns_.erase(soonest);
    }
    cooldowns_.insert(address, QDeadlineTimer(deps_.cooldown));
}

QCoro::Task<HttpResponse> PairingHost::handlePairRequest(HttpRequest& request) {
    // Cooldown and discoverability come before the body is read, so these refusals cost no
    // parsing. A request refused before awaitAnswer starts no cooldown.
    const QString remote = remoteAddressOf(request);
    if (coolingDown(remote))
        co_return refusal(429, "Too many requests");
    if (!deps_.discoverable())
        co_return refusal(404, "Not available");
    const JsonObjectBody body = co_await readJsonObjectBody(request);
    if (!body)
        co_return body.refusal();
    const std::shared_ptr<bool> alive = alive_;
    if (!*alive)
        co_return refusal(404, "Not available");

    PairDto dto;
    try {
        dto = PairDto::fromJson(body.object);
    } catch (const FormatError&) {
        co_return refusal(400, "Request body malformed");
    }
    if (!isCompatibleVersion(dto.info.version))
        co_return refusal(405, "Incompatible application");
    // The claimed fingerprint is only a claim: the TLS client certificate must carry it, or anyone
    // could pair under another device's identity.
    if (!presentsFingerprint(request, dto.info.fingerprint)) {
        qCWarning(logNetwork).noquote()
            << QStringLiteral(
                   "Pairing request from %1 refused: its certificate does not match its fingerprint")
                   .arg(remote);
        co_return refusal(403, "Certificate does not match fingerprint");
    }
    // One form of a fingerprint is stored and looked up: the certificate's own as we compute it,
    // whatever letter case the request wrote it in.
    const QString fingerprint = certificateFingerprint(request.peerCertificate);
    // Tested after the body has been read, because another request may have taken the slot during
    // that wait. From here until awaitAnswer sets pending_ nothing suspends, so two requests
    // cannot both find the slot empty.
    if (pending_)
        co_return refusal(409, "Another pairing is active");
    const std::optional<FavoriteDevice> existing = deps_.favorites->findByFingerprint(fingerprint);
    // A stored device without a pair id still counts as unpaired.
    if (deps_.blockUnpaired() && (!existing || !existing->pairId))
        co_return refusal(404, "Not available");

    // Taken before the wait, so the reply carries the alias, fingerprint and port from when the
    // request came in, even if they change while the user decides.
    const ServerStart start = deps_.serverStart();
    const FavoriteDevice pendingDevice =
        pendingDeviceFor(dto.info, fingerprint, dto.pairId, remote, start.port);
    const auto pairing = std::make_shared<PairingRequest>(pendingDevice, deps_.limit);
    const bool accepted = co_await awaitAnswer(pairing, request.client, remote);
    if (!accepted)
        co_return refusal(403, "Pairing request declined");
    const PairDto reply{RegisterDto{start.alias, deps_.deviceModel, DeviceType::windows, start.fingerprint,
                                    start.port, protocolVersion},
                        pendingDevice.id};
    co_return jsonResponse(200, reply.toJson());
}

QCoro::Task<bool> PairingHost::awaitAnswer(std::shared_ptr<PairingRequest> pairing,
                                           std::shared_ptr<ClientPresence> client, QString remote) {
    // A copy in the coroutine's own frame, readable after the host is gone.
    const std::shared_ptr<bool> alive = alive_;
    pending_ = pairing;
    deps_.setPairFingerprint(pairing->pendingDevice().fingerprint);
    // The page opens on the next turn of the event loop; this handler does not wait for it.
    QTimer::singleShot(0, pairing.get(), [this, alive, weak = std::weak_ptr(pairing)] {
        // The weak pointer keeps the timer from prolonging the request's life. By this turn the
        // request may already have ended, and then no page opens for it.
        const std::shared_ptr<PairingRequest> opened = weak.lock();
        if (*alive && opened && opened->isOpen())
            deps_.openRequestPage(opened);
    });

    // A requester that hangs up ends its request at once: the slot is free again and the page can
    // no longer approve it.
    QObject::connect(client.get(), &ClientPresence::gone, pairing.get(), [remote, raw = pairing.get()] {
        // withdraw returns false once an answer was taken, so a hang-up after approval changes and
        // logs nothing. The raw pointer stays valid because the request is the connection's
        // context object, and its destruction drops the connection.
        if (raw->withdraw())
            qCInfo(logNetwork).noquote()
                << QStringLiteral("Pairing request from %1 ended: the device hung up").arg(remote);
    });
    // A signal sent before the connection was made would be missed, so the state is checked once
    // more.
    if (client->isGone())
        pairing->withdraw();

    // finished is emitted only once; awaiting it after the request has ended would never wake.
    if (pairing->isOpen())
        co_await qCoro(pairing.get(), &PairingRequest::finished);
    const bool accepted = pairing->result().value_or(false);
    if (*alive && pending_ == pairing) {
        pending_.reset();
        deps_.setPairFingerprint(std::nullopt);
    }
    // Expiry and hang-up count like a refusal by the user. With the host gone there is no table
    // left to write to.
    if (!accepted && *alive)
        startCooldown(remote);
    co_return accepted;
}

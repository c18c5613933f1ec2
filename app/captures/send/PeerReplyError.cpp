/*
 * Turns a reply without a success status into an exception that carries status and decoded body,
 * so callers handle only successful replies.
 */
#include "captures/send/PeerReplyError.h"

#include "core/wire/StrictJson.h"

PeerReplyError::PeerReplyError(const PeerReply& reply)
    : std::runtime_error(QStringLiteral("The peer answered %1").arg(reply.status).toStdString())
    , status_(reply.status)
    , body_(decodeJson(reply.body)) {}

PeerReply requirePeerSuccess(const PeerReply& reply) {
    if (!reply.isSuccess())
        throw PeerReplyError(reply);
    return reply;
}

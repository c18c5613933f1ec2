#pragma once

#include <QString>

// Who an artifact request proved to be: the host's pair id and the session's lease token.
struct AuthenticatedTransferRequest {
    QString pairId;
    QString bearerToken;
};

#include "startup/ShowRequest.h"

#include "net/guards/RequestGuards.h"
#include "net/http/JsonResponse.h"
#include "startup/ApplicationIdentifier.h"

HttpResponse handleShowRequest(const HttpRequest& request, const std::function<void()>& bringWindowToFront) {
    const QString token = request.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    // Only this computer's own programs may raise the window, never a peer on the network.
    if (!request.remoteAddress.isLoopback() || !request.query.hasQueryItem(QStringLiteral("token")) ||
        !constantTimeEquals(token, applicationIdentifier))
        return jsonResponse(403, std::nullopt, false, QStringLiteral("Not allowed"));
    bringWindowToFront();
    return jsonResponse(200, std::nullopt, false, QStringLiteral("OK"));
}

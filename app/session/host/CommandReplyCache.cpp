#include "session/host/CommandReplyCache.h"

#include "core/wire/ApiError.h"

QCoro::Task<CommandResponse> CommandReplyCache::runOnce(QString commandId, QByteArray canonicalRequest,
                                                        std::function<QCoro::Task<CommandResponse>()> execute) {
    const std::shared_ptr<Entry> known = entries_.value(commandId);
    if (known) {
        if (known->canonicalRequest != canonicalRequest)
            throw ApiError(409, QStringLiteral("invalid-command"));
        co_await known->done.wait();
        // A copy: QCoro moves from whatever lvalue is co_returned.
        CommandResponse remembered = *known->response;
        co_return remembered;
    }
    if (entries_.size() >= maxCommands)
        throw ApiError(429, QStringLiteral("rate-limited"));
    const auto entry = std::make_shared<Entry>();
    entry->canonicalRequest = std::move(canonicalRequest);
    entries_.insert(commandId, entry);
    try {
        entry->response = co_await execute();
    } catch (...) {
        // Whoever waits for the same id hears the same failure instead of waiting for ever.
        entry->done.fail(std::current_exception());
        throw;
    }
    entry->done.complete();
    CommandResponse response = *entry->response;
    co_return response;
}

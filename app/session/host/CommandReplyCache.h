#pragma once

#include "core/async/Completion.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// What a session command completes with: the HTTP status and the JSON body of the reply.
struct CommandResponse {
    int status = 200;
    QByteArray body;

    friend bool operator==(const CommandResponse&, const CommandResponse&) = default;
};

// The replies of one session's commands, by command id, for the session's life: a command id runs
// once, and the same request again gets the same reply, also while the first one is still queued or
// running. Commands still running count toward the limit of 256 ids, so a controller cannot pile up
// work behind the one running.
class CommandReplyCache {
public:
    static constexpr qsizetype maxCommands = 256;

    // Runs `execute` for a new command id and remembers its response. For a known id, the remembered
    // (or awaited) response of the first request when `canonicalRequest` is the same, else 409
    // "invalid-command"; a new id beyond the limit is refused with 429 "rate-limited". A failure of
    // `execute` reaches every request of that id.
    QCoro::Task<CommandResponse> runOnce(QString commandId, QByteArray canonicalRequest,
                                         std::function<QCoro::Task<CommandResponse>()> execute);

    qsizetype size() const { return entries_.size(); }

private:
    struct Entry {
        QByteArray canonicalRequest;
        Completion done;
        std::optional<CommandResponse> response;
    };

    QHash<QString, std::shared_ptr<Entry>> entries_;
};

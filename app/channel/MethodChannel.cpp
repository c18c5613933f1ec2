#include "channel/MethodChannel.h"

#include "channel/Loggers.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <coroutine>
#include <optional>

namespace {

const QString notImplementedCode = QStringLiteral("notImplemented");
const QString channelClosedCode = QStringLiteral("channel-closed");

// The caller's side of one call: filled once, on the caller's thread, by the event loop.
struct Outcome {
    std::atomic<bool> answered{false};
    bool arrived = false;
    QByteArray result;
    std::optional<PlatformException> failure;
    std::coroutine_handle<> waiter;
};

// Suspends the calling coroutine until the outcome has arrived.
struct OutcomeAwaiter {
    // A plain pointer: the caller keeps the outcome alive across the wait.
    Outcome* outcome;
    bool await_ready() const noexcept { return outcome->arrived; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { outcome->waiter = handle; }
    void await_resume() const noexcept {}
};

// Claims the outcome and delivers it through the event loop; false when it was answered before.
bool deliver(const std::shared_ptr<Outcome>& outcome, QByteArray result,
             std::optional<PlatformException> failure) {
    if (outcome->answered.exchange(true))
        return false;
    // Without an event loop (the application object is already gone) nobody is left to resume.
    if (!QCoreApplication::instance())
        return true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [outcome, result = std::move(result), failure = std::move(failure)]() mutable {
            outcome->result = std::move(result);
            outcome->failure = std::move(failure);
            outcome->arrived = true;
            if (const auto waiter = std::exchange(outcome->waiter, nullptr))
                waiter.resume();
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace

struct MethodChannel::Reply::State {
    State(std::shared_ptr<Outcome> outcome, QString channel, QString method)
        : outcome(std::move(outcome))
        , channel(std::move(channel))
        , method(std::move(method)) {}

    // A call whose every reply handle went away unanswered still ends its caller's wait.
    ~State() {
        if (deliver(outcome, {},
                    PlatformException(channelClosedCode, QStringLiteral("The call was dropped unanswered"))))
            qCWarning(logHost).noquote() << "Call" << method << "on" << channel << "was dropped unanswered";
    }

    void send(QByteArray result, std::optional<PlatformException> failure) {
        if (!deliver(outcome, std::move(result), std::move(failure)))
            qCWarning(logHost).noquote() << "Call" << method << "on" << channel << "was answered twice";
    }

    std::shared_ptr<Outcome> outcome;
    QString channel;
    QString method;
};

void MethodChannel::Reply::success(const QCborValue& result) {
    state_->send(result.toCbor(), std::nullopt);
}

void MethodChannel::Reply::error(const QString& code, const QString& message) {
    state_->send({}, PlatformException(code, message));
}

void MethodChannel::Reply::notImplemented() {
    state_->send({},
                 PlatformException(notImplementedCode, QStringLiteral("No such method: ") + state_->method));
}

bool MethodChannel::Reply::pending() const {
    return !state_->outcome->answered;
}

MethodChannel::MethodChannel(QString name, QObject* parent)
    : QObject(parent)
    , name_(std::move(name)) {}

MethodChannel::~MethodChannel() = default;

void MethodChannel::setMethodCallHandler(Handler handler) {
    handler_ = std::move(handler);
}

QCoro::Task<QCborValue> MethodChannel::invokeMethod(QString method, QCborValue arguments) {
    auto outcome = std::make_shared<Outcome>();
    Reply reply;
    reply.state_ = std::make_shared<Reply::State>(outcome, name_, method);
    // The call crosses as encoded bytes on the next turn of the event loop. If the channel goes away
    // first, the queued call is discarded with its reply handle, which answers "channel-closed".
    QMetaObject::invokeMethod(
        this,
        [this, method, bytes = arguments.toCbor(), reply = std::move(reply)]() mutable {
            if (!handler_) {
                reply.notImplemented();
                return;
            }
            try {
                handler_(method, QCborValue::fromCbor(bytes), reply);
            } catch (const std::exception& error) {
                qCWarning(logHost).noquote()
                    << "Method" << method << "on" << name_ << "failed:" << error.what();
                if (reply.pending())
                    reply.error(QStringLiteral("error"), QString::fromUtf8(error.what()));
            }
        },
        Qt::QueuedConnection);

    OutcomeAwaiter answered{outcome.get()};
    co_await answered;
    if (outcome->failure)
        throw *outcome->failure;
    co_return QCborValue::fromCbor(outcome->result);
}

#pragma once

#include <QByteArray>
#include <QCborValue>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

// The error side of a method call: a code ("UNAVAILABLE", "notImplemented", ...) and a message.
class PlatformException : public std::runtime_error {
public:
    PlatformException(QString code, QString message)
        : std::runtime_error((code + QStringLiteral(": ") + message).toStdString())
        , code(std::move(code))
        , message(std::move(message)) {}
    QString code;
    QString message;
};

// An in-process method channel between the application and the host program. Calls and replies
// cross as CBOR-encoded copies (null, bool, integers, text, lists, maps), so each side owns its data.
// The host installs a handler; the application invokes methods and awaits the reply.
class MethodChannel : public QObject {
    Q_OBJECT
public:
    // Answers one call exactly once: a success value, an error, or "not implemented".
    class Reply {
    public:
        void success(const QCborValue& result);
        void error(const QString& code, const QString& message);
        void notImplemented();
        // True until the reply has been sent.
        bool pending() const;

    private:
        friend class MethodChannel;
        struct State;
        std::shared_ptr<State> state_;
    };

    using Handler = std::function<void(const QString& method, const QCborValue& arguments, Reply reply)>;

    explicit MethodChannel(QString name, QObject* parent = nullptr);
    ~MethodChannel() override;

    const QString& name() const { return name_; }

    void setMethodCallHandler(Handler handler);

    // Resolves with the result, or throws PlatformException (code "notImplemented" when the host
    // has no such method, "channel-closed" when the call was dropped unanswered: the channel or every
    // handle of its reply went away first).
    QCoro::Task<QCborValue> invokeMethod(QString method, QCborValue arguments = {});

private:
    QString name_;
    Handler handler_;
};

/*
 * Puts the capture engine behind a method channel: a call whose name the engine handles goes to
 * `answer`, which awaits the engine and sends back its value or an error, and other names are
 * reported as not implemented.
 */
#include "session/capture/CaptureEngineChannel.h"

#include "core/ConsoleLog.h"
#include "session/Loggers.h"

CaptureEngineChannel::CaptureEngineChannel(QObject* parent)
    : QObject(parent)
    , channel_(QStringLiteral("CaptureEngineChannel")) {
    channel_.setMethodCallHandler(
        [this](const QString& method, const QCborValue& arguments, MethodChannel::Reply reply) {
            if (!CaptureEngine::handles(method)) {
                reply.notImplemented();
                return;
            }
            answer(method, arguments, reply);
        });
}

QCoro::Task<void> CaptureEngineChannel::answer(QString method, QCborValue arguments,
                                               MethodChannel::Reply reply) {
    try {
        const QCborValue result = co_await engine_.call(method, arguments);
        reply.success(result);
    } catch (const PlatformException& error) {
        reply.error(error.code, error.message);
    } catch (const std::exception& error) {
        // Only failures without a channel code of their own are logged here; the caller sees them
        // under the general code "capture-failed".
        qCWarning(logCaptureEngine).noquote()
            << withError(method + QStringLiteral(" failed"), QString::fromUtf8(error.what()));
        reply.error(QStringLiteral("capture-failed"), QString::fromUtf8(error.what()));
    }
}

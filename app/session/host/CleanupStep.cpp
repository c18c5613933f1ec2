/*
 * Lets a cleanup sequence go on after a failing step: the exception ends in runCleanupStep as a
 * warning. The warnings here give the exception's type, found by errorTypeName, and not its
 * message.
 */
#include "session/host/CleanupStep.h"

#include "session/Loggers.h"

#include <cxxabi.h>
#include <memory>
#include <typeinfo>

QString errorTypeName(const std::exception_ptr& error) {
    if (!error)
        return QStringLiteral("unknown");
    const std::type_info* type = nullptr;
    try {
        std::rethrow_exception(error);
    } catch (...) {
        // Rethrowing makes the exception current, which gives its type even when it does not
        // derive from std::exception.
        type = abi::__cxa_current_exception_type();
    }
    if (!type)
        return QStringLiteral("unknown");
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
    const std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : type->name());
}

void warnStatsCollectionFailed(const QString& leg, const std::exception_ptr& failure) {
    qCWarning(logWebcamSession).noquote() << QStringLiteral("[WebRTC][") + leg +
                                                 QStringLiteral("] Stats collection failed (") +
                                                 errorTypeName(failure) + u')';
}

// `step` is taken by value so that the coroutine frame keeps its captures alive across the wait.
QCoro::Task<void> runCleanupStep(QString name, std::function<QCoro::Task<void>()> step) {
    std::exception_ptr failure;
    try {
        co_await step();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCWarning(logWebcamSession).noquote()
            << name + QStringLiteral(" cleanup failed (") + errorTypeName(failure) + QLatin1Char(')');
}

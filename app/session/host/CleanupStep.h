#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <functional>

// The name of a caught error's type, as the clean-up and health logs give it ("ApiError",
// "std::runtime_error").
QString errorTypeName(const std::exception_ptr& error);

// One named step of an ordered clean-up: awaited, and when it fails logged at WARNING on
// "WebcamSession" as the name, " cleanup failed (", the error's type name and ")"; never fails itself.
QCoro::Task<void> runCleanupStep(QString name, std::function<QCoro::Task<void>()> step);

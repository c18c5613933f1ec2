#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <functional>

// The name of a caught error's type, as the clean-up and health logs give it ("ApiError",
// "std::runtime_error").
QString errorTypeName(const std::exception_ptr& error);

// A failed read of a peer connection's statistics, logged at WARNING on "WebcamSession" as
// "[WebRTC][<leg>] Stats collection failed (" and the error's type name; `leg` names the side and the
// direction ("capture][tx").
void warnStatsCollectionFailed(const QString& leg, const std::exception_ptr& failure);

// One named step of an ordered clean-up: awaited, and when it fails logged at WARNING on
// "WebcamSession" as the name, " cleanup failed (", the error's type name and ")"; never fails itself.
QCoro::Task<void> runCleanupStep(QString name, std::function<QCoro::Task<void>()> step);

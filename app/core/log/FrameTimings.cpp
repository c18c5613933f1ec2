#include "core/log/FrameTimings.h"

#include "core/log/CaptureProfiling.h"
#include "core/log/RunningStat.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQuickWindow>
#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// The times of the frame in progress; touched only on the thread that renders the window.
struct FrameClock {
    Clock::time_point syncStart;
    Clock::time_point renderStart;
    qint64 buildUs = 0;
};

qint64 microsecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

} // namespace

void registerFrameTimings(QQuickWindow& window) {
    static bool registered = false;
    if (!captureProfilingEnabled() || registered)
        return;
    registered = true;

    // The scene graph may render on a thread of its own: these run there, directly, and hand the
    // frame's figures to the UI thread, which alone touches the statistics.
    const auto clock = std::make_shared<FrameClock>();
    QObject::connect(
        &window, &QQuickWindow::beforeSynchronizing, &window, [clock] { clock->syncStart = Clock::now(); },
        Qt::DirectConnection);
    QObject::connect(
        &window, &QQuickWindow::afterSynchronizing, &window,
        [clock] { clock->buildUs = microsecondsSince(clock->syncStart); }, Qt::DirectConnection);
    QObject::connect(
        &window, &QQuickWindow::beforeRendering, &window, [clock] { clock->renderStart = Clock::now(); },
        Qt::DirectConnection);
    QObject::connect(
        &window, &QQuickWindow::afterRendering, &window,
        [clock] {
            const qint64 buildUs = std::exchange(clock->buildUs, 0);
            const qint64 rasterUs = microsecondsSince(clock->renderStart);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [buildUs, rasterUs] {
                uiBuildStats().add(buildUs);
                uiRasterStats().add(rasterUs);
            });
        },
        Qt::DirectConnection);
}

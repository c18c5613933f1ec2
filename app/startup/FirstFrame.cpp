#include "startup/FirstFrame.h"

#include <QQuickWindow>
#include <QTimer>
#include <memory>

void afterFirstFrame(QQuickWindow& window, std::function<void()> callback) {
    if (!window.isVisible()) {
        QTimer::singleShot(0, &window, std::move(callback));
        return;
    }
    // The render thread may swap a second frame before the first call arrives here: run once only.
    struct Pending {
        QMetaObject::Connection connection;
        std::function<void()> callback;
    };
    auto pending = std::make_shared<Pending>();
    pending->callback = std::move(callback);
    pending->connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [pending] {
        if (!pending->callback)
            return;
        const std::function<void()> run = std::exchange(pending->callback, nullptr);
        QObject::disconnect(pending->connection);
        run();
    });
}

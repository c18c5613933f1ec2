#include "host/EngineWindow.h"

#include "channel/AppEntry.h"
#include "channel/Loggers.h"
#include "channel/WindowMessage.h"
#include "host/X11Desktop.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QQmlEngine>

EngineWindow::EngineWindow()
    : channel_(QString::fromLatin1(runnerChannelName)) {
    setResizeMode(QQuickView::SizeRootObjectToView);
}

EngineWindow::~EngineWindow() {
    // The channel's handler refers to this window; it goes before the window does.
    runner_.reset();
}

bool EngineWindow::createWindow(const QString& title, QPoint origin, QSize size) {
    setTitle(title);
    setPosition(origin);
    resize(size);
    create();
    if (!handle() || !engine()) {
        qCCritical(logHost) << "The window could not be created";
        return false;
    }
    if (const std::optional<X11Desktop> desktop = X11Desktop::current())
        desktop->setWindowClass(quint32(winId()),
                                QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit(),
                                windowClassName);
    windowDestroyed_ = false;
    runner_ = std::make_unique<RunnerChannel>(channel_, *this);
    return true;
}

bool EngineWindow::event(QEvent* event) {
    if (event->type() == WindowMessage::closeWindowMessage) {
        if (static_cast<WindowMessage*>(event)->parameter == WindowMessage::closeWindowParameter)
            destroyWindow();
        return true;
    }
    const bool handled = QQuickView::event(event);
    // A close that nobody prevented destroys the window, as the system's close button would.
    if (event->type() == QEvent::Close && event->isAccepted())
        destroyWindow();
    return handled;
}

void EngineWindow::destroyWindow() {
    if (windowDestroyed_)
        return;
    windowDestroyed_ = true;
    // Native methods are no longer answered once the window is gone.
    runner_.reset();
    destroy();
    qCInfo(logHost) << "Window destroyed";
    if (quitOnClose_)
        QCoreApplication::exit(0);
}

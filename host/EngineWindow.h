#pragma once

#include "channel/MethodChannel.h"
#include "host/RunnerChannel.h"

#include <QQuickView>
#include <memory>

// The program's one top-level window with the UI engine as its content (the root item fills the
// window). It is created hidden; the application shows, hides, moves and closes it. The window is
// destroyed by an accepted close or by the close message, after which the event loop ends when
// quit-on-close is set.
class EngineWindow : public QQuickView {
    Q_OBJECT
public:
    // The window class name that the desktop sees (X11 WM_CLASS), which the launcher entry names too.
    static constexpr char windowClassName[] = VISTARO_WINDOW_CLASS;

    EngineWindow();
    ~EngineWindow() override;

    // Creates the native window, not shown, at origin and size in logical pixels (the platform scales
    // them to the screen). False when the window or its engine cannot be made.
    bool createWindow(const QString& title, QPoint origin, QSize size);

    void setQuitOnClose(bool quitOnClose) { quitOnClose_ = quitOnClose; }
    bool isWindowDestroyed() const { return windowDestroyed_; }

    MethodChannel& runnerChannel() { return channel_; }

protected:
    bool event(QEvent* event) override;

private:
    void destroyWindow();

    bool quitOnClose_ = false;
    bool windowDestroyed_ = false;
    MethodChannel channel_;
    std::unique_ptr<RunnerChannel> runner_;
};

#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <optional>

class AppExit;
class RecordsNotifier;
class SettingsNotifier;
class WindowDimensionsService;

// Watches the main window: moves and resizes are saved once, 300 ms after the last of them; a close
// request hides the window to the tray or quits, as the closeToTray setting says; gaining the focus
// has the records re-check their media files; a change of the platform's brightness reaches the
// window frame while the theme follows the system. Failures are logged on "WindowWatcher".
class WindowWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int saveDelayMs = 300;

    struct Dependencies {
        QPointer<QWindow> window;
        std::shared_ptr<WindowDimensionsService> dimensions;
        SettingsNotifier& settings;
        AppExit& exit;
        // The records store once it exists; its re-check runs only after its start-up loading.
        RecordsNotifier* records = nullptr;
    };

    explicit WindowWatcher(Dependencies deps, QObject* parent = nullptr);
    ~WindowWatcher() override;

    // Saves the last known position and size (the window's own where none is known yet).
    void persistWindowDimensions();
    // The close button or the system's close request.
    void handleWindowClose();

    bool closing() const { return closing_; }
    bool savePending() const { return saveTimer_.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleSave();
    void onFocus();

    Dependencies deps_;
    std::optional<QPointF> lastPosition_;
    std::optional<QSizeF> lastSize_;
    QTimer saveTimer_;
    bool closing_ = false;
};

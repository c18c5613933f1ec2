#pragma once

#include "core/theme/Brightness.h"

#include <QObject>
#include <optional>

// The platform's light or dark appearance, one per process: the colour scheme the desktop states, else
// the application palette's (dark when its window colour is darker than its text). `changed` is heard
// when it turns, by the desktop's statement or by a new palette.
class PlatformBrightness : public QObject {
    Q_OBJECT
public:
    // The process's one, made on first use.
    static PlatformBrightness& instance();

    Brightness current() const;
    // The colour scheme the desktop states (its portal's setting); nothing leaves it to the palette.
    void setDesktopColorScheme(std::optional<Brightness> scheme);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PlatformBrightness(QObject* parent);
    void publishIfTurned();

    std::optional<Brightness> stated_;
    Brightness published_;
};

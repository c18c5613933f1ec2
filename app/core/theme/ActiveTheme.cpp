#include "core/theme/ActiveTheme.h"

#include "core/theme/WindowBrightness.h"

#include <QCoreApplication>
#include <QEvent>

ActiveTheme::ActiveTheme(SettingsNotifier& settings, std::optional<DynamicPalette> palette, QObject* parent)
    : QObject(parent)
    , palette_(std::move(palette))
    , mode_(settings.state().themeMode)
    , primaryColor_(settings.state().primaryColor) {
    update();
    // The settings are read when they change, never kept: the notifier may go first at the end.
    connect(&settings, &NotifierBase::changed, this, [this, &settings] {
        mode_ = settings.state().themeMode;
        primaryColor_ = settings.state().primaryColor;
        update();
    });
    // The platform's brightness is read from its palette, which the application is told about.
    QCoreApplication::instance()->installEventFilter(this);
}

bool ActiveTheme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QObject::eventFilter(watched, event);
}

void ActiveTheme::update() {
    const AppTheme next = buildAppTheme(brightnessOf(mode_), primaryColor_, palette_);
    if (next == theme_)
        return;
    theme_ = next;
    Q_EMIT changed();
}

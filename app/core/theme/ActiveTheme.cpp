/*
 * Settings, system palette and platform brightness each lead to update(), which rebuilds the whole
 * theme from the held values and signals only a real difference.
 */
#include "core/theme/ActiveTheme.h"

#include "core/theme/PlatformBrightness.h"
#include "core/theme/WindowBrightness.h"

ActiveTheme::ActiveTheme(SettingsNotifier& settings, DynamicPaletteNotifier& palette, QObject* parent)
    : QObject(parent)
    , palette_(palette.state())
    , mode_(settings.state().themeMode)
    , primaryColor_(settings.state().primaryColor) {
    // Fills theme_ before anyone can connect, so a changed emitted here reaches no listener.
    update();
    // The settings and the palette are read when they change, never kept: the notifiers may go first at
    // the end.
    connect(&settings, &NotifierBase::changed, this, [this, &settings] {
        mode_ = settings.state().themeMode;
        primaryColor_ = settings.state().primaryColor;
        update();
    });
    connect(&palette, &NotifierBase::changed, this, [this, &palette] {
        palette_ = palette.state();
        update();
    });
    connect(&PlatformBrightness::instance(), &PlatformBrightness::changed, this, &ActiveTheme::update);
}

void ActiveTheme::update() {
    const AppTheme next = buildAppTheme(brightnessOf(mode_), primaryColor_, palette_);
    if (next == theme_)
        return;
    // Stored before the signal, because listeners read the theme back as soon as they hear it.
    theme_ = next;
    Q_EMIT changed();
}

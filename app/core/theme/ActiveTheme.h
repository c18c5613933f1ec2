#pragma once

#include "core/Container.h"
#include "core/QmlSingleton.h"
#include "core/SettingsNotifier.h"
#include "core/ThemeMode.h"
#include "core/theme/AppTheme.h"
#include "core/theme/DynamicPaletteNotifier.h"
#include "core/theme/ThemeMetrics.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <optional>

// The theme the window shows now, as the root view reads it: the light or the dark theme of the
// chosen primary colour and the system palette, picked by the theme mode (system follows the
// platform's brightness). It follows the settings' theme mode and primary colour, and nothing else
// of them, the system palette and the platform's brightness; `changed` is heard only when the theme
// itself changes. QML reads it as the singleton Theme of the module Vistaro.Theme, once handed over
// (registerForQml): its colour roles (Theme.colors.primary) and the shared sizes, durations and curves
// (Theme.metrics.breakpoint).
class ActiveTheme : public QObject, public QmlSingleton<ActiveTheme> {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(ColorRoles colors READ colors NOTIFY changed)
    Q_PROPERTY(ThemeMetrics metrics READ metrics CONSTANT)
public:
    ActiveTheme(SettingsNotifier& settings, DynamicPaletteNotifier& palette, QObject* parent = nullptr);

    const AppTheme& theme() const { return theme_; }
    bool dark() const { return theme_.dark(); }
    QColor accent() const { return theme_.accent; }
    ColorRoles colors() const { return theme_.colors; }
    ThemeMetrics metrics() const { return {}; }

Q_SIGNALS:
    void changed();

private:
    void update();

    std::optional<DynamicPalette> palette_;
    ThemeMode mode_;
    std::optional<QColor> primaryColor_;
    AppTheme theme_;
};

inline const Provider<ActiveTheme> activeThemeProvider{"activeThemeProvider", [](Container& container) {
                                                           return std::make_shared<ActiveTheme>(
                                                               container.read(settingsProvider),
                                                               container.read(dynamicPaletteProvider));
                                                       }};

/*
 * Subscribes to the portal's change signal on construction and passes each new colour scheme or
 * accent colour on as it arrives. Values go through the static decoders of PortalSettings, which
 * the start-up read uses too, so both paths accept the same forms. A value that decodes to nothing
 * is passed on as unset instead of being skipped, so an earlier choice does not linger.
 */
#include "desktop/portal/DesktopAppearanceWatcher.h"

#include "core/theme/DynamicPaletteNotifier.h"
#include "core/theme/WindowBrightness.h"
#include "desktop/Loggers.h"
#include "desktop/portal/PortalSettings.h"

#include <QDBusError>

DesktopAppearanceWatcher::DesktopAppearanceWatcher(DynamicPaletteNotifier& palette, QDBusConnection bus,
                                                   QObject* parent)
    : QObject(parent)
    , palette_(palette) {
    // The slot's parameters are matched to the signal by their types' names, which Qt knows only once
    // the type is registered.
    qRegisterMetaType<QDBusVariant>();
    // Qt normalises signatures, so this text matches the slot's const reference parameters.
    watching_ = bus.connect(PortalSettings::serviceName, PortalSettings::objectPath,
                            PortalSettings::interfaceName, QStringLiteral("SettingChanged"), this,
                            SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    if (!watching_)
        qCInfo(logDynamicColor).noquote()
            << "The desktop's appearance is not followed:"
            << (bus.isConnected() ? QStringLiteral("the portal's changes cannot be subscribed")
                                  : bus.lastError().message());
}

void DesktopAppearanceWatcher::onSettingChanged(const QString& space, const QString& key,
                                                const QDBusVariant& value) {
    // The signal covers all the portal's namespaces, and the same key could occur in another one.
    if (space != PortalSettings::appearanceNamespace)
        return;
    if (key == u"color-scheme") {
        const std::optional<Brightness> scheme = PortalSettings::colorSchemeOf(value.variant());
        qCInfo(logDynamicColor).noquote()
            << "The desktop's colour scheme is now" << (scheme ? enumName(*scheme) : QStringLiteral("unset"));
        setDesktopColorScheme(scheme);
    } else if (key == u"accent-color") {
        const std::optional<QColor> accent = PortalSettings::accentColorOf(value.variant());
        qCInfo(logDynamicColor).noquote()
            << "The desktop's accent colour is now" << (accent ? accent->name() : QStringLiteral("unset"));
        // An accent outside the valid range, such as (-1, -1, -1), decodes to nothing and so sets
        // no palette.
        palette_.setPalette(accent ? std::optional(DynamicPalette{*accent}) : std::nullopt);
    }
}

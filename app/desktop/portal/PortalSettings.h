#pragma once

#include "core/theme/Brightness.h"
#include "core/theme/DynamicPalette.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <optional>

// The desktop's appearance as the XDG desktop portal's Settings interface offers it (namespace
// "org.freedesktop.appearance"). Each read asks ReadOne and, from portals older than its version 2,
// Read; a missing portal, key or usable value gives nothing. A read waits at most a few seconds.
class PortalSettings {
public:
    explicit PortalSettings(QDBusConnection bus = QDBusConnection::sessionBus())
        : bus_(std::move(bus)) {}

    // The portal's names: its service, object, interface and the settings' namespace.
    static const QString serviceName;
    static const QString objectPath;
    static const QString interfaceName;
    static const QString appearanceNamespace;

    // "accent-color": red, green and blue from 0 to 1; nothing when unset (any value outside 0..1).
    QCoro::Task<std::optional<QColor>> accentColor();
    // "color-scheme": dark (1) or light (2); nothing for no preference (0) or anything else.
    QCoro::Task<std::optional<Brightness>> colorScheme();

    // The same from a value the portal sent (its variant unwrapped).
    static std::optional<QColor> accentColorOf(const QVariant& value);
    static std::optional<Brightness> colorSchemeOf(const QVariant& value);

private:
    QCoro::Task<std::optional<QVariant>> read(QString key);

    QDBusConnection bus_;
};

// The desktop's colours for the theme, as start-up reads them: the system's palette (which no Linux
// desktop offers), else its accent colour; each attempt prints whether it found one. Nothing when
// neither is there.
QCoro::Task<std::optional<DynamicPalette>>
loadDynamicPalette(QDBusConnection bus = QDBusConnection::sessionBus());

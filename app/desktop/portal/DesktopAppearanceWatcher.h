#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

class DynamicPaletteNotifier;

// Follows the desktop's appearance while the program runs. The portal announces each change of its
// settings with SettingChanged (org.freedesktop.portal.Settings); a new "color-scheme" of
// "org.freedesktop.appearance" becomes the platform's stated colour scheme (and with it the brightness
// of a theme that follows the system, and of the window frame), a new "accent-color" the dynamic
// palette that seeds the theme when no accent colour is stored. Other settings are not read.
class DesktopAppearanceWatcher : public QObject {
    Q_OBJECT
public:
    explicit DesktopAppearanceWatcher(DynamicPaletteNotifier& palette,
                                      QDBusConnection bus = QDBusConnection::sessionBus(),
                                      QObject* parent = nullptr);

    // Whether the portal's changes are heard (false without a session bus; logged).
    bool watching() const { return watching_; }

private Q_SLOTS:
    void onSettingChanged(const QString& space, const QString& key, const QDBusVariant& value);

private:
    DynamicPaletteNotifier& palette_;
    bool watching_ = false;
};

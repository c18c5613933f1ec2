#pragma once

#include "core/Container.h"
#include "core/DeviceType.h"
#include "core/Notifier.h"
#include "core/PersistenceService.h"
#include "core/SettingsState.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <optional>
#include <vector>

// Owns the user settings: builds the record from the preferences when first read, and each setter
// writes its preference and then publishes the record with that one field changed. A setter whose
// write fails throws PreferencesError and publishes nothing. Acting on a new value (restarting
// the server, changing the system's autostart entry) is up to the caller.
class SettingsNotifier : public Notifier<SettingsState> {
    Q_OBJECT
    // The current settings for the screens, by field name (enumerations by value name, optional
    // values absent when unset, the colour as a colour).
    Q_PROPERTY(QVariantMap values READ values NOTIFY changed)

public:
    static constexpr int defaultPort = 41291;

    explicit SettingsNotifier(PersistenceService& persistence, QObject* parent = nullptr);

    // The record that the preferences hold now, every absent or unusable value at its default.
    static SettingsState readState(const PersistenceService& persistence);

    QVariantMap values() const;

    void setDeviceName(const QString& name);
    // A port outside 1 to 65535 becomes 41291 first.
    void setPort(int port);
    void setMulticastScan(bool on);
    void setMdnsScan(bool on);
    void setMulticastGroup(const QString& group);
    // None, or a port outside 1 to 65535, removes the preference.
    void setMulticastPort(std::optional<int> port);
    void setFullNetScan(bool on);
    void setScanIpRange(const std::optional<QString>& range);
    void setThemeMode(ThemeMode mode);
    void setPrimaryColor(const std::optional<QColor>& color);
    // Switches the translations first (to the given language, or back to the system's), then stores.
    QCoro::Task<void> setLocale(std::optional<QString> languageTag);
    void setAutostart(bool on);
    void setCloseToTray(bool on);
    void setFilePreviews(bool on);
    void setGridView(bool on);
    void setDefaultWebcamId(const std::optional<QString>& id);
    void setHighQuality(bool on);
    void setLimitPreviewTo720p(bool on);
    void setFullScreen(bool on);
    void setKeepLocalCopies(bool on);
    void setPreviewMirror(bool on);
    void setBlockUnpaired(bool on);
    void setHideUnpaired(bool on);
    void setHideDeviceTypes(const std::vector<DeviceType>& types);

private:
    template <typename Change> void publish(Change change);

    PersistenceService& persistence_;
};

inline const Provider<SettingsNotifier> settingsProvider{"settingsProvider", [](Container& container) {
                                                             return std::make_shared<SettingsNotifier>(
                                                                 container.read(persistenceProvider));
                                                         }};

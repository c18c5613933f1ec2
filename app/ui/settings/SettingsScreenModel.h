#pragma once

#include "core/QmlSingleton.h"
#include "core/SettingsNotifier.h"
#include "core/theme/DynamicPaletteNotifier.h"
#include "ui/ServerRestart.h"
#include "ui/settings/SettingsServices.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

// The settings screen (the QML singleton SettingsScreen): every user setting with the texts of its
// row, the flows of the rows that do more than store one value (preferred webcam, device name, port
// and discovery, theme, accent colour), and the messages they end with (`errorRaised`, `infoRaised`).
class SettingsScreenModel : public QObject, public QmlSingleton<SettingsScreenModel> {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsScreen)
    QML_SINGLETON
    // The settings by field name, as SettingsNotifier::values gives them.
    Q_PROPERTY(QVariantMap values READ values NOTIFY settingsChanged)
    Q_PROPERTY(QString webcamSubtitle READ webcamSubtitle NOTIFY settingsChanged)
    Q_PROPERTY(QString themeModeName READ themeModeName NOTIFY settingsChanged)
    Q_PROPERTY(QString accentSubtitle READ accentSubtitle NOTIFY settingsChanged)
    // As "#rrggbb": the module's C++ types know no colour type of QML.
    Q_PROPERTY(QString accentColor READ accentColorName NOTIFY settingsChanged)
    Q_PROPERTY(bool dynamicAccent READ dynamicAccent NOTIFY settingsChanged)
    Q_PROPERTY(bool restarting READ restarting NOTIFY restartingChanged)
    Q_PROPERTY(bool firewallBusy READ firewallBusy NOTIFY firewallBusyChanged)
    // The accent dialog's swatches: the primary and accent colours, then the shades of the chosen one.
    Q_PROPERTY(QVariantList accentSwatches READ accentSwatches CONSTANT)

public:
    static constexpr char systemWebcamKey[] = "__webcam_system_default__";
    static constexpr QRgb defaultAccent = 0xff546e7a;

    SettingsScreenModel(SettingsNotifier& settings, SettingsServices& services,
                        DynamicPaletteNotifier& palette, QObject* parent = nullptr);

    QVariantMap values() const { return settings_.values(); }
    // The chosen webcam's label once listed, else "Automatic".
    QString webcamSubtitle() const;
    QString themeModeName() const;
    // "Dynamic" with no stored colour, "Default" for the default accent, else "Custom".
    QString accentSubtitle() const;
    // The stored colour, else the system's, else the default accent.
    QColor accentColor() const;
    QString accentColorName() const { return accentColor().name(QColor::HexRgb); }
    bool dynamicAccent() const { return !settings_.state().primaryColor; }
    bool restarting() const { return restarting_; }
    bool firewallBusy() const { return firewallBusy_; }
    QVariantList accentSwatches() const;

    // A switch row: the setting by its field name (highQuality, limitPreviewTo720p, previewMirror,
    // fullScreen, gridView, filePreviews, keepLocalCopies, hideUnpaired, blockUnpaired, autostart,
    // closeToTray) takes the value.
    Q_INVOKABLE void setSwitch(const QString& name, bool value);

    // Lists the webcams once without messages, so that the subtitle can name the stored one.
    Q_INVOKABLE void loadCameraNamesQuietly();
    // Lists the webcams and, when that worked, offers the choice through `webcamChoiceReady`.
    Q_INVOKABLE void openWebcamChoice();
    // The choice dialog's key: the system default removes the stored webcam.
    Q_INVOKABLE void chooseWebcam(const QString& key);

    // The name prompt's answer (already trimmed or not).
    Q_INVOKABLE void renameDevice(const QString& name);

    // The port and discovery dialog's starting values.
    Q_INVOKABLE QVariantMap networkForm() const;
    // The dialog's OK: stores every value and, when one of them changed (or no server runs), restarts
    // the server and discovery. The dialog closes afterwards; an unusable range or group is kept as it
    // was and reported.
    Q_INVOKABLE void saveNetworkSettings(const QString& portText, const QString& groupText,
                                         const QString& rangeText, bool multicastScan, bool mdnsScan,
                                         bool fullNetScan);
    Q_INVOKABLE void updateFirewallRules(const QString& portText, const QString& groupText);

    // "light", "system" or "dark"; the window frame follows the theme half a second later.
    Q_INVOKABLE void setThemeMode(const QString& mode);
    // The row itself: light, system, dark and back to light.
    Q_INVOKABLE void cycleThemeMode();

    // The accent dialog: remembers the stored colour to go back to on Cancel.
    Q_INVOKABLE void openAccentDialog();
    Q_INVOKABLE void pickAccent(const QColor& color);
    Q_INVOKABLE void toggleDynamicAccent();
    Q_INVOKABLE void cancelAccentDialog();
    // The colour as the picker's copy gives it: six hexadecimal digits RRGGBB.
    Q_INVOKABLE static QString accentHex(const QColor& color);
    // A pasted "RRGGBB" or "#RRGGBB" (alpha ignored), or an invalid colour.
    Q_INVOKABLE static QColor accentFromHex(const QString& text);

Q_SIGNALS:
    void settingsChanged();
    void restartingChanged();
    void firewallBusyChanged();
    // The choice dialog's rows as {key, label}, the marked key, and whether choosing it again counts.
    void webcamChoiceReady(const QVariantList& options, const QString& selectedKey, bool reselectable);
    void errorRaised(const QString& text);
    void infoRaised(const QString& text);

private:
    QCoro::Task<void> loadCameraNames(bool showErrors);
    QCoro::Task<void> applyIdentityChange(std::optional<QString> deviceName, std::optional<int> port);
    QCoro::Task<void> openFirewall(QString portText, QString groupText);
    // Runs a setter; a failed write is logged and reported to the user, and false comes back.
    template <typename Write> bool store(const char* what, Write write);

    SettingsNotifier& settings_;
    SettingsServices& services_;
    DynamicPaletteNotifier& palette_;
    ServerRestart serverRestart_;
    QList<SettingsServices::Camera> cameras_;
    bool listing_ = false;
    bool restarting_ = false;
    bool firewallBusy_ = false;
    std::optional<QColor> accentBeforeDialog_;
    int themeGeneration_ = 0;
};

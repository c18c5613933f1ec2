#pragma once

#include "core/QmlSingleton.h"
#include "core/SettingsNotifier.h"

#include <QObject>
#include <QQmlEngine>

// The Webcam tab's quick options sheet (the QML singleton QuickOptions): two webcam settings, each
// stored the moment it is switched.
class QuickOptionsModel : public QObject, public QmlSingleton<QuickOptionsModel> {
    Q_OBJECT
    QML_NAMED_ELEMENT(QuickOptions)
    QML_SINGLETON
    Q_PROPERTY(bool limitPreviewTo720p READ limitPreviewTo720p WRITE setLimitPreviewTo720p NOTIFY changed)
    Q_PROPERTY(bool keepLocalCopies READ keepLocalCopies WRITE setKeepLocalCopies NOTIFY changed)

public:
    explicit QuickOptionsModel(SettingsNotifier& settings, QObject* parent = nullptr);

    bool limitPreviewTo720p() const { return settings_.state().limitPreviewTo720p; }
    bool keepLocalCopies() const { return settings_.state().keepLocalCopies; }
    // A value that cannot be stored is logged, and the switch shows the stored one again.
    void setLimitPreviewTo720p(bool on);
    void setKeepLocalCopies(bool on);

Q_SIGNALS:
    void changed();

private:
    template <typename Store> void store(const char* what, Store write);

    SettingsNotifier& settings_;
};

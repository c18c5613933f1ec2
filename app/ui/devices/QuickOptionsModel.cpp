/*
 * Passes the two switches straight through to the stored settings and keeps no copy, so the
 * settings' change signal is simply relayed.
 */
#include "ui/devices/QuickOptionsModel.h"

#include "ui/Loggers.h"

QuickOptionsModel::QuickOptionsModel(SettingsNotifier& settings, QObject* parent)
    : QObject(parent)
    , settings_(settings) {
    connect(&settings_, &NotifierBase::changed, this, &QuickOptionsModel::changed);
}

template <typename Store> void QuickOptionsModel::store(const char* what, Store write) {
    try {
        write();
    } catch (const std::exception& error) {
        qCWarning(logInterface) << "Could not store" << what << error.what();
        // The switch on screen may already have moved; the signal makes its binding read the
        // stored value again.
        Q_EMIT changed();
    }
}

void QuickOptionsModel::setLimitPreviewTo720p(bool on) {
    store("the preview limit:", [&] { settings_.setLimitPreviewTo720p(on); });
}

void QuickOptionsModel::setKeepLocalCopies(bool on) {
    store("the local copies setting:", [&] { settings_.setKeepLocalCopies(on); });
}

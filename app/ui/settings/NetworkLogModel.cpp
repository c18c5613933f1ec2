/*
 * Presents the network log and a description of this installation, as rows for QML and as text for
 * the clipboard. Nothing is cached: each read builds its result from the notifiers, the services
 * and the injected System, and their change signals tell QML when to read again. info() is the
 * common source of the rows and the copied text, so both hold the same entries in the same order.
 * The reset runs as a coroutine guarded by resetting_.
 */
#include "ui/settings/NetworkLogModel.h"

#include "i18n/Translations.h"
#include "ui/Loggers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

NetworkLogModel::NetworkLogModel(NetworkLogNotifier& log, SettingsNotifier& settings,
                                 SettingsServices& services, System system, QObject* parent)
    : QObject(parent)
    , log_(log)
    , settings_(settings)
    , services_(services)
    , system_(std::move(system)) {
    connect(&log_, &NotifierBase::changed, this, &NetworkLogModel::logChanged);
    connect(&settings_, &NotifierBase::changed, this, &NetworkLogModel::infoChanged);
    connect(&services_, &SettingsServices::changed, this, &NetworkLogModel::infoChanged);
}

QString logTimeUtcText(const QDateTime& timestamp) {
    // QDateTime keeps milliseconds only, so the microseconds are always zero and never written.
    return timestamp.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QVariantList NetworkLogModel::lines() const {
    QVariantList list;
    for (const LogEntry& entry : log_.state())
        list.append(
            QVariantMap{{QStringLiteral("time"),
                         QLatin1Char('[') + entry.timestamp.toString(logTimeFormat) + QStringLiteral("] ")},
                        {QStringLiteral("text"), entry.log}});
    return list;
}

QString NetworkLogModel::logClipboardText() const {
    QStringList text;
    for (const LogEntry& entry : log_.state())
        text.append(QLatin1Char('[') + logTimeUtcText(entry.timestamp) + QStringLiteral("] ") + entry.log);
    return text.join(u'\n');
}

// Cuts the record's text down to what stands between the first "(" and the last character, and
// puts braces around it.
QString NetworkLogModel::settingsSummaryText() const {
    // The record's own text form lists every field in declaration order as "name: value".
    const QString record = settings_.state().toString();
    // For "S(port: 1)", ten characters long, open is 1, so mid(2, 7) yields "port: 1" and the
    // result is "{port: 1}". This relies on the text ending with the closing parenthesis.
    const qsizetype open = record.indexOf(u'(');
    return QLatin1Char('{') + record.mid(open + 1, record.size() - open - 2) + QLatin1Char('}');
}

QList<std::pair<QString, QString>> NetworkLogModel::info() const {
    const SettingsState& s = settings_.state();
    const QStringList ips = services_.localIps();
    // Asked anew at each call, like the addresses above, so a row shows the state at the time of
    // reading.
    const OsRelease os = system_.osRelease();
    QString commandLine = system_.programPath;
    if (!system_.arguments.isEmpty())
        commandLine += QLatin1Char(' ') + system_.arguments.join(u' ');
    const QStringList displays = displayTexts();
    // The order here is the order on the screen and in the copy. Values may span several lines,
    // and a dash stands for an empty list of addresses or displays.
    return {
        {text(TextKey::settingsDeviceName), s.deviceName},
        {text(TextKey::diagnosticsIp), ips.isEmpty() ? QStringLiteral("-") : ips.join(u'\n')},
        {text(TextKey::settingsPort), QString::number(s.port)},
        {text(TextKey::diagnosticsOs), QStringList{os.name, os.version, system_.localeName()}.join(u'\n')},
        {text(TextKey::diagnosticsCommandLine), commandLine},
        {text(TextKey::diagnosticsSystemInfo), mapText(deviceInformationMap())},
        {text(TextKey::diagnosticsDisplays), displays.isEmpty() ? QStringLiteral("-") : displays.join(u'\n')},
        {text(TextKey::settingsTitle), settingsSummaryText()},
    };
}

QVariantList NetworkLogModel::infoRows() const {
    QVariantList rows;
    for (const auto& [label, value] : info())
        rows.append(QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}});
    return rows;
}

QString NetworkLogModel::infoClipboardText() const {
    QStringList blocks;
    for (const auto& [label, value] : info())
        blocks.append(label + QLatin1Char('\n') + value);
    // The empty line between blocks keeps them apart even where a value has line breaks of its
    // own.
    return blocks.join(QStringLiteral("\n\n"));
}

void NetworkLogModel::copyLog() {
    // An empty log leaves the clipboard as it is and shows no notice.
    if (log_.state().isEmpty())
        return;
    QGuiApplication::clipboard()->setText(logClipboardText());
    Q_EMIT infoRaised(text(TextKey::noticeCopiedToClipboard));
}

void NetworkLogModel::clearLog() {
    log_.clearLog();
}

void NetworkLogModel::copyInfo() {
    QGuiApplication::clipboard()->setText(infoClipboardText());
    Q_EMIT infoRaised(text(TextKey::noticeCopiedToClipboard));
}

// A second request during a running reset is dropped; reset() sets the flag before its first
// suspension, so there is no gap between check and set.
void NetworkLogModel::resetAllData() {
    if (!resetting_)
        reset();
}

QCoro::Task<void> NetworkLogModel::reset() {
    resetting_ = true;
    Q_EMIT resettingChanged();
    // The model may be gone when the services finish, so self is checked before a member is
    // touched or a signal sent.
    QPointer<NetworkLogModel> self(this);
    bool done = false;
    try {
        co_await services_.resetAllData();
        done = true;
    } catch (const std::exception& error) {
        qCWarning(logInterface) << "Resetting the stored data failed:" << error.what();
    }
    if (!self)
        co_return;
    // Cleared before the outcome is announced, so a listener to resetDone or errorRaised finds the
    // model idle.
    resetting_ = false;
    Q_EMIT resettingChanged();
    if (done)
        Q_EMIT resetDone();
    else
        Q_EMIT errorRaised(text(TextKey::errorError));
}

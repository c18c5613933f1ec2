#pragma once

#include "core/QmlSingleton.h"
#include "core/SettingsNotifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "ui/settings/OsRelease.h"
#include "ui/settings/SettingsServices.h"
#include "ui/settings/SystemDescription.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <functional>

// The network log and info screen (the QML singleton NetworkLogInfo): the log's lines, the information
// about this installation, copying either to the clipboard, and the reset of every stored data.
class NetworkLogModel : public QObject, public QmlSingleton<NetworkLogModel> {
    Q_OBJECT
    QML_NAMED_ELEMENT(NetworkLogInfo)
    QML_SINGLETON
    // {time, text}: the time as "[HH:mm:ss.zzz] " in local time, oldest line first.
    Q_PROPERTY(QVariantList lines READ lines NOTIFY logChanged)
    Q_PROPERTY(bool logEmpty READ logEmpty NOTIFY logChanged)
    // {label, value} in the screen's order.
    Q_PROPERTY(QVariantList infoRows READ infoRows NOTIFY infoChanged)
    Q_PROPERTY(bool resetting READ resetting NOTIFY resettingChanged)

public:
    // What the information names besides the settings, the log and the network: the program's file and
    // arguments, the operating system, the system's locale name.
    struct System {
        QString programPath;
        QStringList arguments;
        std::function<OsRelease()> osRelease = [] { return OsRelease::read(); };
        std::function<QString()> localeName;
    };

    NetworkLogModel(NetworkLogNotifier& log, SettingsNotifier& settings, SettingsServices& services,
                    System system, QObject* parent = nullptr);

    QVariantList lines() const;
    bool logEmpty() const { return log_.state().isEmpty(); }
    QVariantList infoRows() const;
    bool resetting() const { return resetting_; }

    // The log as the clipboard takes it: "[" + UTC time in ISO 8601 + "] " + text per line.
    QString logClipboardText() const;
    // The information's blocks, label over value, separated by empty lines.
    QString infoClipboardText() const;
    // The settings as one text: "{deviceName: …, port: …, …}".
    QString settingsSummaryText() const;

    Q_INVOKABLE void copyLog();
    Q_INVOKABLE void clearLog();
    Q_INVOKABLE void copyInfo();
    // After the confirmation: deletes the records and every stored preference; the next start is a
    // first start.
    Q_INVOKABLE void resetAllData();

Q_SIGNALS:
    void logChanged();
    void infoChanged();
    void resettingChanged();
    void resetDone();
    void errorRaised(const QString& text);
    void infoRaised(const QString& text);

private:
    // {label, value} pairs in the screen's order.
    QList<std::pair<QString, QString>> info() const;
    QCoro::Task<void> reset();

    NetworkLogNotifier& log_;
    SettingsNotifier& settings_;
    SettingsServices& services_;
    System system_;
    bool resetting_ = false;
};

// A log entry's time as the copied log writes it: UTC, milliseconds, and microseconds when not zero.
QString logTimeUtcText(const QDateTime& timestamp);

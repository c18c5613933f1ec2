#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <functional>

// The system's sleep notifications, as the texts "sleep" and "woke_up": logind's PrepareForSleep on
// the system bus. While a handler is registered the service holds a delay inhibitor, so the machine
// waits (up to logind's own limit) until the handler has finished with "sleep"; it is taken again
// after waking. Without a bus or logind there are no notifications: that is logged once on
// "SleepHandler".
class SleepNotifications : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<void>(QString event)>;

    explicit SleepNotifications(QDBusConnection bus = QDBusConnection::systemBus(), QString who = QString(),
                                QObject* parent = nullptr);
    ~SleepNotifications() override;

    // Starts the notifications; true when logind's signal is subscribed.
    bool registerHandler(Handler handler);

    // Whether the delay inhibitor is held now.
    bool holdsDelay() const { return delay_.isValid(); }

Q_SIGNALS:
    // After the handler has finished with an event.
    void handled(const QString& event);
    // When logind handed out the delay inhibitor.
    void delayTaken();

private Q_SLOTS:
    void onPrepareForSleep(bool start);

private:
    void takeDelay();
    QCoro::Task<void> deliver(QString event);

    QDBusConnection bus_;
    QString who_;
    Handler handler_;
    QDBusUnixFileDescriptor delay_;
    bool delayPending_ = false;
};

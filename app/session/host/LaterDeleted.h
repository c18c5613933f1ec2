#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

// Owns a Qt object that may have to go while one of its own signals runs (a timer whose timeout ends
// the session, a peer connection reporting its failure): on release it is silenced at once and
// deleted from the event loop.
struct DeleteLater {
    void operator()(QObject* object) const {
        if (auto* timer = qobject_cast<QTimer*>(object))
            timer->stop();
        object->disconnect();
        object->deleteLater();
    }
};

template <typename T> using LaterDeleted = std::unique_ptr<T, DeleteLater>;

// The same for an object that operations under way keep alive while they wait on it.
template <typename T> std::shared_ptr<T> laterDeletedShared(T* object) {
    return std::shared_ptr<T>(object, DeleteLater{});
}

// A started timer that runs `callback` once after `interval`, or every `interval` when repeating.
template <typename Callback>
LaterDeleted<QTimer> startRuntimeTimer(std::chrono::milliseconds interval, bool repeating, Callback callback) {
    LaterDeleted<QTimer> timer(new QTimer);
    timer->setSingleShot(!repeating);
    QObject::connect(timer.get(), &QTimer::timeout, std::move(callback));
    timer->start(interval);
    return timer;
}

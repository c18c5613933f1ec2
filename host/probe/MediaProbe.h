#pragma once

#include <QCborMap>
#include <QCborValue>
#include <QObject>
#include <QThreadPool>
#include <functional>
#include <optional>

// Runs media checks on a bounded pool of worker threads and hands each result back on the thread
// that owns the probe. A result that arrives after the probe is gone is dropped with its callback.
class MediaProbe : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<QCborMap> result)>;

    explicit MediaProbe(int workers = 2, QObject* parent = nullptr);
    ~MediaProbe() override;

    // `done` runs exactly once on this object's thread, unless the probe is destroyed first.
    void probeRecordMedia(QCborValue arguments, Done done);
    // Loads the video decoders on a worker ahead of the first video probe, once; returns at once.
    void prepareVideoProbe();

    // The error answer for every failed probe.
    static QString errorCode() { return QStringLiteral("invalid-media"); }
    static QString errorMessage() { return QStringLiteral("Media validation failed"); }

private:
    QThreadPool pool_;
    bool preparing_ = false;
};

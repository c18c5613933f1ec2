#pragma once

#include <QCborMap>
#include <QCborValue>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

// Runs media checks on a bounded number of worker threads and hands each result back on the thread
// that owns the probe. The workers are not the probe's: the probe goes at once, never waiting for a
// check that runs (a decode may take seconds), and a result that comes after it has gone is dropped.
class MediaProbe : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<QCborMap> result)>;

    explicit MediaProbe(int workers = 2, QObject* parent = nullptr);
    // Drops the checks not yet started and the callbacks of all: none of them runs any more.
    ~MediaProbe() override;

    // `done` runs exactly once on this object's thread, unless the probe is destroyed first.
    void probeRecordMedia(QCborValue arguments, Done done);
    // Loads the video decoders on a worker ahead of the first video probe, once; returns at once.
    void prepareVideoProbe();

    // The error answer for every failed probe.
    static QString errorCode() { return QStringLiteral("invalid-media"); }
    static QString errorMessage() { return QStringLiteral("Media validation failed"); }

private:
    struct Work;

    void enqueue(QCborValue arguments, Done done);

    std::shared_ptr<Work> work_;
    bool preparing_ = false;
};

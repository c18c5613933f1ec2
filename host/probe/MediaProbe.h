#pragma once

#include <QCborMap>
#include <QCborValue>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Runs media checks on a bounded number of worker threads and hands each result back on the thread
// that owns the probe. The workers are not the probe's: the probe goes at once, never waiting for a
// check that runs (a decode may take seconds), and a result that comes after it has gone is dropped.
// The process waits for its workers before it ends (waitForWorkers).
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

    // A check's longest run: the video decode's own limit and the pipeline's teardown.
    static constexpr std::chrono::milliseconds workerLimit{20'000};
    // Waits until no worker of any probe runs, at most `limit`; false when some still ran.
    static bool waitForWorkers(std::chrono::milliseconds limit = workerLimit);

    // The error answer for every failed probe.
    static QString errorCode() { return QStringLiteral("invalid-media"); }
    static QString errorMessage() { return QStringLiteral("Media validation failed"); }

private:
    struct Work;

    void enqueue(QCborValue arguments, Done done);

    std::shared_ptr<Work> work_;
    bool preparing_ = false;
};

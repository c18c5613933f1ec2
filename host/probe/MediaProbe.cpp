#include "host/probe/MediaProbe.h"

#include "channel/Loggers.h"
#include "host/probe/MediaFileChecks.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace {

// A check waiting for a worker; without arguments it loads the video decoders.
struct Job {
    quint64 id = 0;
    std::optional<QCborValue> arguments;
};

// The workers of every probe of the process. They outlive their probes but not the process: GLib and
// GStreamer torn down beneath a decode abort the process, so it waits for them before it ends (here at
// the latest, as its static objects go).
class Workers {
public:
    static Workers& instance() {
        static Workers workers;
        return workers;
    }
    ~Workers() { waitForAll(MediaProbe::workerLimit); }

    void started() {
        const std::lock_guard lock(mutex_);
        ++running_;
    }
    void ended() {
        const std::lock_guard lock(mutex_);
        if (--running_ == 0)
            idle_.notify_all();
    }
    bool waitForAll(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return idle_.wait_for(lock, limit, [this] { return running_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    int running_ = 0;
};

} // namespace

// What the probe shares with its workers, which may outlive it.
struct MediaProbe::Work {
    std::mutex mutex;
    MediaProbe* owner = nullptr; // null once the probe has gone
    int workers = 1;
    int running = 0;
    quint64 nextId = 0;
    std::deque<Job> queue;
    // The callbacks of the checks queued or running, by job id; only the owner's thread touches them.
    std::unordered_map<quint64, Done> callbacks;

    // A worker: takes checks until none is left or the probe has gone.
    static void run(const std::shared_ptr<Work>& work) {
        std::unique_lock lock(work->mutex);
        while (work->owner && !work->queue.empty()) {
            const Job job = std::move(work->queue.front());
            work->queue.pop_front();
            lock.unlock();
            std::optional<QCborMap> result;
            if (job.arguments)
                result = MediaFileChecks::probeMediaFile(*job.arguments);
            else
                MediaFileChecks::prepareMp4Probe();
            lock.lock();
            if (work->owner && job.arguments)
                QMetaObject::invokeMethod(
                    work->owner,
                    [work, id = job.id, result = std::move(result)]() mutable {
                        work->deliver(id, std::move(result));
                    },
                    Qt::QueuedConnection);
        }
        --work->running;
    }

    // On the owner's thread.
    void deliver(quint64 id, std::optional<QCborMap> result) {
        const auto found = callbacks.find(id);
        if (found == callbacks.end())
            return;
        const Done done = std::move(found->second);
        callbacks.erase(found);
        done(std::move(result));
    }
};

bool MediaProbe::waitForWorkers(std::chrono::milliseconds limit) {
    return Workers::instance().waitForAll(limit);
}

MediaProbe::MediaProbe(int workers, QObject* parent)
    : QObject(parent)
    , work_(std::make_shared<Work>()) {
    work_->owner = this;
    work_->workers = std::max(1, workers);
}

MediaProbe::~MediaProbe() {
    std::unordered_map<quint64, Done> dropped;
    {
        const std::lock_guard lock(work_->mutex);
        work_->owner = nullptr;
        work_->queue.clear();
        dropped.swap(work_->callbacks);
    }
    // The callbacks go here, on the owner's thread, with the calls they would have answered.
}

void MediaProbe::prepareVideoProbe() {
    // Later videos find the decoders loading or loaded. Asking again would start another thread while
    // the first loads libraries, and making a thread then waits for the dynamic loader's lock.
    if (preparing_)
        return;
    preparing_ = true;
    enqueue(QCborValue(), nullptr);
}

void MediaProbe::probeRecordMedia(QCborValue arguments, Done done) {
    enqueue(std::move(arguments), std::move(done));
}

void MediaProbe::enqueue(QCborValue arguments, Done done) {
    std::unique_lock lock(work_->mutex);
    Job job{++work_->nextId, std::nullopt};
    if (done) {
        job.arguments = std::move(arguments);
        work_->callbacks.emplace(job.id, std::move(done));
    }
    work_->queue.push_back(std::move(job));
    if (work_->running >= work_->workers)
        return;
    ++work_->running;
    Workers& workers = Workers::instance();
    workers.started();
    try {
        std::thread([work = work_, &workers]() mutable {
            Work::run(work);
            work.reset();
            workers.ended();
        }).detach();
    } catch (const std::system_error& error) {
        workers.ended();
        --work_->running;
        qCWarning(logHost) << "A media probe worker could not start:" << error.what();
        if (work_->running > 0)
            return; // a running worker takes the check
        // Nobody will take the queued checks: each fails now.
        std::deque<Job> failed;
        failed.swap(work_->queue);
        lock.unlock();
        for (const Job& each : failed)
            if (each.arguments)
                work_->deliver(each.id, std::nullopt);
    }
}

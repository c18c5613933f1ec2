#pragma once

#include <QCoro/QCoroTask>
#include <deque>
#include <functional>
#include <memory>

// Runs a batch of jobs with at most `limit` at a time and hands each result on as it completes.
// Jobs give a result rather than failing. `closed` runs once: after the last result, or at once when
// the pool is cancelled with nothing running. The pool is shared by its workers, so dropping the
// caller's handle never cuts a running job short.
template <typename Result>
class BoundedJobPool : public std::enable_shared_from_this<BoundedJobPool<Result>> {
public:
    using Job = std::function<QCoro::Task<Result>()>;

    static std::shared_ptr<BoundedJobPool> start(std::deque<Job> jobs, int limit,
                                                 std::function<void(Result)> onResult,
                                                 std::function<void()> onClosed = {}) {
        std::shared_ptr<BoundedJobPool> pool(
            new BoundedJobPool(std::move(jobs), std::move(onResult), std::move(onClosed)));
        while (!pool->jobs_.empty() && pool->running_ < limit && !pool->closed_) {
            ++pool->running_;
            pool->work();
        }
        if (pool->running_ == 0)
            pool->close();
        return pool;
    }

    void cancel() {
        cancelled_ = true;
        jobs_.clear();
        if (running_ == 0)
            close();
    }

    int running() const { return running_; }
    bool closed() const { return closed_; }

private:
    BoundedJobPool(std::deque<Job> jobs, std::function<void(Result)> onResult, std::function<void()> onClosed)
        : jobs_(std::move(jobs))
        , onResult_(std::move(onResult))
        , onClosed_(std::move(onClosed)) {}

    void work() {
        [](std::shared_ptr<BoundedJobPool> self) -> QCoro::Task<void> {
            while (!self->jobs_.empty() && !self->cancelled_ && !self->closed_) {
                Job job = std::move(self->jobs_.front());
                self->jobs_.pop_front();
                Result result = co_await job();
                if (self->cancelled_ || self->closed_)
                    break;
                self->onResult_(std::move(result));
            }
            --self->running_;
            if (self->cancelled_ || self->running_ == 0)
                self->close();
        }(this->shared_from_this());
    }

    void close() {
        if (closed_)
            return;
        closed_ = true;
        if (onClosed_)
            onClosed_();
    }

    std::deque<Job> jobs_;
    std::function<void(Result)> onResult_;
    std::function<void()> onClosed_;
    int running_ = 0;
    bool cancelled_ = false;
    bool closed_ = false;
};

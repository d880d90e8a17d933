// Numbered jobs run on worker threads, their results handed to one taker in order. Workers run at
// most `window` jobs past those the taker has released, so that the results waiting (compressed
// streams, frames) stay few however slow the writer is.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tarvpack {

template <typename Result>
class OrderedWork {
public:
    OrderedWork(std::size_t jobs, std::size_t window) : results_(jobs), window_(window) {}
    ~OrderedWork() { Stop(); }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // Starts `threads` workers. Each calls `makeRunner()` once for its own state (an encoder, its
    // buffers) and then runs jobs with what it returned: runner(index, result).
    template <typename MakeRunner>
    void Start(unsigned threads, MakeRunner makeRunner) {
        for (unsigned t = 0; t < threads; ++t) {
            workers_.emplace_back([this, makeRunner] {
                auto run = makeRunner();
                std::size_t index = 0;
                while (NextJob(index)) {
                    auto result = std::make_unique<Result>();
                    run(index, *result);
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        results_[index] = std::move(result);
                    }
                    ready_.notify_all();
                }
            });
        }
    }

    // The result of job `index`, waited for; `waiting` is called every ~100 ms meanwhile.
    std::unique_ptr<Result> Take(std::size_t index, const std::function<void()>& waiting) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!results_[index]) {
            lock.unlock();
            if (waiting) waiting();
            lock.lock();
            if (!results_[index]) ready_.wait_for(lock, std::chrono::milliseconds(100));
        }
        return std::move(results_[index]);
    }

    // The taker is done with the first `count` jobs: workers may run up to `window` past them.
    void Release(std::size_t count) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = count;
        }
        room_.notify_all();
    }

    // For a long job to look at now and then: stop early, its result will not be taken.
    bool Stopping() const { return stopping_.load(); }

    // Stops and joins the workers; hands back the results that were not taken.
    std::vector<std::unique_ptr<Result>> Stop() {
        stopping_ = true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        room_.notify_all();
        for (std::thread& t : workers_) t.join();
        workers_.clear();
        std::vector<std::unique_ptr<Result>> left;
        left.swap(results_);
        return left;
    }

private:
    bool NextJob(std::size_t& index) {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return stop_ || next_ >= results_.size() || next_ < released_ + window_; });
        if (stop_ || next_ >= results_.size()) return false;
        index = next_++;
        return true;
    }

    std::vector<std::unique_ptr<Result>> results_;
    std::size_t window_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::size_t next_ = 0, released_ = 0;
    bool stop_ = false;
    std::atomic<bool> stopping_{false};
};

}  // namespace tarvpack

#pragma once
// Work taken off the game thread, one job at a time: a file write that may wait on the disk for
// longer than a frame. A job touches only what it was handed; its outcome is picked up on the game
// thread once done() says so.

#include <functional>
#include <future>

namespace cp {

class BackgroundWork {
  public:
    virtual ~BackgroundWork() = default;
    /// Starts the job. The caller starts another only once done() is true.
    virtual void start(std::function<void()> job) = 0;
    /// True once the last job has finished, or when none was started. What the job wrote is then
    /// visible to the caller.
    virtual bool done() = 0;
    /// Blocks until the last job has finished.
    virtual void wait() = 0;
};

/// Each job on a thread of its own; the end waits for the last one.
class ThreadWork : public BackgroundWork {
  public:
    ThreadWork() = default;
    ThreadWork(const ThreadWork&) = delete;
    ThreadWork& operator=(const ThreadWork&) = delete;
    ~ThreadWork() override { wait(); }

    void start(std::function<void()> job) override;
    bool done() override;
    void wait() override;

  private:
    std::future<void> running_;
};

}  // namespace cp

/*
 * Runs each job through std::async on a thread of its own and keeps its future as the only record
 * of whether one is pending.
 */
#include "platform/background.hpp"

#include <chrono>

#include "platform/assert.hpp"

namespace cp {

void ThreadWork::start(std::function<void()> job) {
    CP_ASSERT(done(), "a background job started while the last one runs");
    running_ = std::async(std::launch::async, std::move(job));
}

bool ThreadWork::done() {
    return !running_.valid() || running_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void ThreadWork::wait() {
    // get() also empties the future, so a second wait() returns at once and done() stays true.
    if (running_.valid()) running_.get();
}

}  // namespace cp

#pragma once
// Timed routines as C++20 coroutines. A routine belongs to the component that started it and runs on
// game time on the game thread:
//
//     Routine Walls::raise() {
//         co_await wait(3.0f);      // seconds of game time
//         co_await nextFrame();
//         co_await moveTo(target);  // another routine, run to its end
//     }
//
// Routines are lazy: nothing runs until Component::startRoutine takes one, which runs it at once up to
// its first wait, as a phone engine does. Destroying a routine destroys the routines it awaits.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace cp {

class Scene;
struct RoutineState;

class [[nodiscard]] Routine {
  public:
    struct promise_type {
        std::coroutine_handle<> continuation;
        RoutineState* state = nullptr;

        Routine get_return_object() { return Routine{Handle::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct Final {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        Final final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    explicit operator bool() const { return static_cast<bool>(handle_); }
    Handle release() { return std::exchange(handle_, {}); }

    // Awaiting a routine runs it as a part of the awaiting one.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept {
        handle_.promise().continuation = parent;
        handle_.promise().state = parent.promise().state;
        return handle_;
    }
    void await_resume() const noexcept {}

  private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

/// Id of a started routine, for stopping it.
struct RoutineId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const RoutineId&) const = default;
};

/// What a suspended routine waits for.
struct RoutineState {
    enum class Wake { Now, Time, Frame };
    std::uint64_t id = 0;
    class Component* owner = nullptr;
    Routine::Handle root;
    std::coroutine_handle<> resumePoint;
    Wake wake = Wake::Now;
    double wakeTime = 0;
    std::uint64_t wakeFrame = 0;
    bool running = false;
    bool finished = false;
    bool stopped = false;
    Scene* scene = nullptr;
};

struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() const noexcept {}
};

struct WaitNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() const noexcept {}
};

/// Suspends for the given seconds of game time (stands still while time is frozen).
inline WaitSeconds wait(float seconds) {
    return {seconds};
}
/// Suspends until the next frame.
inline WaitNextFrame nextFrame() {
    return {};
}

}  // namespace cp

#pragma once
// The one shape of an operation that can fail: `Status` (success, or a one-line reason for the log)
// and `Result<T>` (a value, or the reason). Both must be looked at; failures never travel as
// exceptions, empty strings or out-parameters.

#include <optional>
#include <string>
#include <utility>

#include "platform/assert.hpp"

namespace cp {

class [[nodiscard]] Status {
  public:
    /// Success.
    Status() = default;
    static Status ok() { return {}; }
    /// A failure; the reason is one line in plain English for the log.
    /// `advice`, when given, tells the player what they can do about it.
    static Status failure(std::string reason, std::string advice = {}) {
        CP_ASSERT(!reason.empty(), "a failure needs a reason");
        Status s;
        s.reason_ = reason.empty() ? std::string("unknown failure") : std::move(reason);
        s.advice_ = std::move(advice);
        return s;
    }

    bool isOk() const { return reason_.empty(); }
    explicit operator bool() const { return isOk(); }
    /// Empty on success.
    const std::string& message() const { return reason_; }
    /// Empty on success and when there is nothing the player can do.
    const std::string& advice() const { return advice_; }
    /// The reason followed by the advice in brackets, when there is advice: the line a player is shown.
    std::string messageWithAdvice() const {
        return advice_.empty() ? reason_ : reason_ + " (" + advice_ + ")";
    }

  private:
    std::string reason_;
    std::string advice_;
};

template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    /// From a failure; a successful Status carries no value, so it cannot make a Result.
    Result(Status failure) : status_(std::move(failure)) {
        CP_ASSERT(!status_.isOk(), "a Result without a value needs a failure");
        if (status_.isOk()) status_ = Status::failure("no value");
    }
    static Result failure(std::string reason, std::string advice = {}) {
        return Result(Status::failure(std::move(reason), std::move(advice)));
    }

    bool isOk() const { return value_.has_value(); }
    explicit operator bool() const { return isOk(); }
    const Status& status() const { return status_; }
    /// Empty on success.
    const std::string& message() const { return status_.message(); }

    T& value() & {
        CP_ASSERT(value_, "value() of a failed Result");
        return *value_;
    }
    const T& value() const& {
        CP_ASSERT(value_, "value() of a failed Result");
        return *value_;
    }
    T&& value() && {
        CP_ASSERT(value_, "value() of a failed Result");
        return std::move(*value_);
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

  private:
    std::optional<T> value_;
    Status status_;
};

}  // namespace cp

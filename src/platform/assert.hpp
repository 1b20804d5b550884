#pragma once
// CP_ASSERT(cond, msg): a check for programmer errors (a broken invariant, a call out of order), never
// for bad input or a failed operation, which come back as values. Live in the sanitizer build
// (COINPUSHER_ASSERTIONS), where a failure prints the place and the message and aborts; compiled out
// elsewhere, where the condition is not evaluated, so it must have no side effects.

namespace cp::detail {
[[noreturn]] void assertionFailed(const char* condition, const char* message, const char* file, int line);
}  // namespace cp::detail

#if defined(COINPUSHER_ASSERTIONS)
#define CP_ASSERT(cond, msg) \
    ((cond) ? static_cast<void>(0) : ::cp::detail::assertionFailed(#cond, (msg), __FILE__, __LINE__))
#else
#define CP_ASSERT(cond, msg) static_cast<void>(sizeof(static_cast<bool>(cond)))
#endif

#include "platform/assert.hpp"

#include <cstdio>
#include <cstdlib>

namespace cp::detail {

// Defined in every build so a library built with assertions links into a program built without.
[[noreturn]] void assertionFailed(const char* condition, const char* message, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s (%s)\n", file, line, message, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace cp::detail

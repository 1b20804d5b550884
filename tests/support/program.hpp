#pragma once
// Runs the built program with arguments and collects what it prints, for tests of whole runs.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace cp::test {

struct ProgramRun {
    int status = -1;
    std::string out;
};

/// $COINPUSHER_BINARY, else the program the build made; null when neither is known.
inline const char* programPath() {
    if (const char* fromEnvironment = std::getenv("COINPUSHER_BINARY")) return fromEnvironment;
#ifdef COINPUSHER_BINARY_PATH
    return COINPUSHER_BINARY_PATH;
#else
    return nullptr;
#endif
}

/// Standard output of `program args`; its diagnostics are dropped.
inline ProgramRun runProgram(const std::string& args) {
    ProgramRun r;
    const char* binary = programPath();
    if (!binary) return r;
    const std::string command = std::string(binary) + " " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace cp::test

#pragma once
// Runs the built program as a user's shell would, in a home of the test's own, and collects what it
// printed.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>

namespace cp::testing {

inline const char* programPath() {
    if (const char* fromEnvironment = std::getenv("COINPUSHER_BINARY")) return fromEnvironment;
#ifdef COINPUSHER_BINARY_PATH
    return COINPUSHER_BINARY_PATH;
#else
    return nullptr;
#endif
}

inline bool programBuilt() {
    return programPath() && std::filesystem::exists(programPath());
}

struct RunResult {
    int status = -1;
    std::string out, err;
    std::string firstErrorLine() const { return err.substr(0, err.find('\n')); }
};

/// Runs `coinpusher ARGS` with HOME set to `home` and the other data-directory variables unset,
/// so nothing outside the test's directories is ever touched. `environment` adds NAME=VALUE words.
inline RunResult runProgram(const std::string& args, const std::filesystem::path& home,
                            const std::string& environment = "") {
    RunResult r;
    if (!programBuilt()) return r;
    const std::filesystem::path errFile = home.parent_path() / (home.filename().string() + ".stderr");
    std::string command = "env -u COINPUSHER_DATA_DIR -u XDG_DATA_HOME HOME='" + home.string() + "' " +
                          environment + " '" + programPath() + "' " + args + " 2>'" + errFile.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.out.append(buffer.data(), n);
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errFile);
    std::ostringstream text;
    text << in.rdbuf();
    r.err = text.str();
    std::filesystem::remove(errFile);
    return r;
}

}  // namespace cp::testing

/*
 * Writes log lines to stderr by level, or holds warnings until a release passes them to another
 * log.
 */
#include "platform/log.hpp"

#include <cstdio>

namespace cp {

void StderrLog::write(LogLevel level, std::string_view line) {
    if (level == LogLevel::Debug && !showDebug_) return;
    if (level == LogLevel::Info && !showInfo_) return;
    std::string text = level == LogLevel::Debug  ? "[debug] "
                       : level == LogLevel::Info ? "[info] "
                                                 : "[warning] ";
    text.append(line);
    text.push_back('\n');
    // One call per line keeps lines whole when several processes share the terminal.
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void HeldWarningsLog::write(LogLevel level, std::string_view line) {
    // Warnings are copied because the view may not outlive the call; other levels pass at once and
    // can overtake them.
    if (level == LogLevel::Warning)
        held_.emplace_back(line);
    else
        to_.write(level, line);
}

void HeldWarningsLog::release(std::string_view reported) {
    for (const std::string& line : held_)
        if (line != reported) to_.warning(line);
    // Emptied so that the destructor's release does not write them again.
    held_.clear();
}

}  // namespace cp

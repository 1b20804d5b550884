/*
 * Test doubles for the log, the clock and the file store, holding everything in memory. The log
 * keeps its lines for counting, the clock answers offsets from a function the test installs, and
 * the files live in a map keyed by normalised path. Switches make reads, writes or moves fail on
 * demand, and the file methods that touch the map hold mutex_ while they do.
 */
#include "testing/doubles.hpp"

#include <algorithm>

namespace cp {

namespace fs = std::filesystem;

namespace {
fs::path withSuffix(const fs::path& path, std::string_view suffix) {
    fs::path out = path;
    // Appending with += extends the file name itself, where the / operator would add a new path
    // component.
    out += suffix;
    return out;
}
}  // namespace

void CapturingLog::write(LogLevel level, std::string_view line) {
    lines_.push_back({level, std::string(line)});
}

// Counts matching lines, not occurrences: a line containing the text twice adds one.
int CapturingLog::count(std::string_view text) const {
    int n = 0;
    for (const auto& line : lines_) n += line.text.find(text) != std::string::npos ? 1 : 0;
    return n;
}

int CapturingLog::count(LogLevel level, std::string_view text) const {
    int n = 0;
    for (const auto& line : lines_)
        n += line.level == level && line.text.find(text) != std::string::npos ? 1 : 0;
    return n;
}

void TestClock::setOffset(std::int64_t ticks) {
    // The instant passed in is ignored, so the offset is the same at every time until another is
    // set.
    offset_ = [ticks](std::int64_t) { return ticks; };
}

void TestClock::setOffsetTable(std::int64_t initial, std::vector<OffsetChange> changes) {
    // The lookup below stops at the first change later than the instant asked for, so it needs
    // ascending order.
    std::sort(changes.begin(), changes.end(),
              [](const OffsetChange& a, const OffsetChange& b) { return a.fromUtcTicks < b.fromUtcTicks; });
    offset_ = [initial, changes = std::move(changes)](std::int64_t utc) {
        std::int64_t offset = initial;
        for (const auto& change : changes) {
            // A change applies from its own tick on. With initial 0 and changes to 5 at 100 and to
            // 7 at 200, tick 50 gives 0, 150 gives 5 and 200 gives 7.
            if (change.fromUtcTicks > utc) break;
            offset = change.offsetTicks;
        }
        return offset;
    };
}

fs::path MemoryFiles::resolve(const fs::path& path) const {
    // Normalising makes "a/../b" and "b" the same key; an absolute path replaces the data
    // directory under the usual path joining rules.
    return (dataDirectory_ / path).lexically_normal();
}

bool MemoryFiles::exists(const fs::path& path) {
    std::lock_guard lock(mutex_);
    return files_.count(resolve(path)) != 0;
}

std::optional<std::vector<std::uint8_t>> MemoryFiles::read(const fs::path& path) {
    std::lock_guard lock(mutex_);
    if (failReads_) return std::nullopt;
    auto it = files_.find(resolve(path));
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

Status MemoryFiles::writeAtomic(const fs::path& path, std::span<const std::uint8_t> bytes, bool keepBackup) {
    std::lock_guard lock(mutex_);
    const fs::path target = resolve(path);
    // A switched-off write returns before the backup, the contents or writeCount_ change.
    if (failWrites_) return Status::failure("cannot save " + target.string() + ": writes switched off");
    // The old contents must be copied before the assignment below replaces them; a first write has
    // none to keep.
    if (auto it = files_.find(target); keepBackup && it != files_.end())
        files_[backupPathOf(target)] = it->second;
    files_[target] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    ++writeCount_;
    return Status::ok();
}

Result<fs::path> MemoryFiles::moveAside(const fs::path& path, std::string_view label) {
    std::lock_guard lock(mutex_);
    const fs::path target = resolve(path);
    auto it = files_.find(target);
    // Tested before the missing-file case, so with the switch on even an absent file reports
    // "switched off".
    if (failQuarantine_)
        return Result<fs::path>::failure("cannot move " + target.string() + " aside: switched off");
    if (it == files_.end())
        return Result<fs::path>::failure("cannot move " + target.string() + " aside: no such file");
    std::string suffix = ".";
    suffix.append(label).append("-");
    std::vector<std::string> names;
    // Numbers are worked out from the names in the target's own folder, so files elsewhere do not
    // affect them.
    for (const auto& [file, bytes] : files_)
        if (file.parent_path() == target.parent_path()) names.push_back(file.filename().string());
    const AsideNumbers numbers =
        asideNumbers(names, target.filename().string() + suffix, DiskFiles::kQuarantineKeep);
    // For a target "save.dat", label "bad" and next number 3, the new name is "save.dat.bad-3".
    const fs::path aside = withSuffix(target, suffix + std::to_string(numbers.next));
    files_[aside] = std::move(it->second);
    files_.erase(target);
    for (long stale : numbers.stale) files_.erase(withSuffix(target, suffix + std::to_string(stale)));
    return aside;
}

// Places contents directly, unaffected by failWrites_ and not counted in writeCount_, so a test
// can prepare files without disturbing either.
void MemoryFiles::put(const fs::path& path, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    files_[resolve(path)] = std::move(bytes);
}

void MemoryFiles::put(const fs::path& path, std::string_view text) {
    put(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool MemoryFiles::erase(const fs::path& path) {
    std::lock_guard lock(mutex_);
    return files_.erase(resolve(path)) != 0;
}

// Ignores failReads_, which lets a test inspect what is stored while reads are switched off.
std::optional<std::string> MemoryFiles::text(const fs::path& path) const {
    std::lock_guard lock(mutex_);
    auto it = files_.find(resolve(path));
    if (it == files_.end()) return std::nullopt;
    return std::string(it->second.begin(), it->second.end());
}

}  // namespace cp

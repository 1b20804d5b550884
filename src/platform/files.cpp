/*
 * Finds the data directory and reads, saves and sets aside files in it. A save goes to a temporary
 * file, is flushed and then renamed over the target, optionally with the old file kept as a
 * backup; each step relies on the one before being on disk. Low-level helpers retry interrupted
 * calls and leave the reason in errno, which callers turn at once into a failure with two texts: a
 * detailed message for the log and plain words for the player. Numbered names link the rest: a
 * process id marks a temporary, a rising count marks a file set aside.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace cp {

namespace fs = std::filesystem;

namespace {

// Reads errno, so call it before anything else can change that.
std::string lastError() {
    return std::strerror(errno);
}

// What a failed write means to a player, from its errno.
std::string writeWords(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return "the disk is full";
        case EFBIG:
            return "the file-size limit of this system was reached";
        case EROFS:
            return "the disk is read-only";
        case EACCES:
        case EPERM:
            return "the data directory may not be written to";
        default:  // the system's own words are in the failure's message, for the log
            return "the disk could not be written";
    }
}

// The number in "<name><suffix><digits>", or nullopt when `entry` has another form.
std::optional<long> numberAfter(std::string_view entry, std::string_view prefix) {
    // A name equal to the prefix is refused too, as no digits follow.
    if (entry.size() <= prefix.size() || entry.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view digits = entry.substr(prefix.size());
    long n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The whole remainder must be a number that fits: after "save.tmp-", "42" gives 42, while
    // "42x" and "-1" give nullopt.
    if (ec != std::errc() || end != digits.data() + digits.size() || n < 0) return std::nullopt;
    return n;
}

// A write may take fewer bytes than offered, so the loop goes on from where it stopped: if 4 of 10
// bytes were taken, the next call offers the last 6. On false, errno still holds the reason.
bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads `fd` to its end in chunks, retrying interrupted reads. False on a read error (errno says
// which) or when `sink` refuses a chunk.
bool readAll(int fd, const std::function<bool(std::span<const std::uint8_t>)>& sink) {
    std::uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Zero bytes read means the end of the file, not an error.
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (!sink(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)))) return false;
    }
}

// Flushing a file does not flush its name. The directory needs its own flush before a new or
// renamed entry can be counted on after a power cut.
Status syncDirectory(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto failure = [&](const std::string& what) {
        // Taken first, because building the message may itself change errno.
        const int error = errno;
        return Status::failure(what + " " + dir.string() + ": " + std::strerror(error), writeWords(error));
    };
    if (fd < 0) return failure("cannot open the directory to flush it:");
    Status status;
    // The failure is built before the close below, which could overwrite errno.
    if (::fsync(fd) != 0) status = failure("cannot flush directory");
    ::close(fd);
    return status;
}

// Copy with flush, for file systems without hard links.
Status copySynced(const fs::path& from, const fs::path& to) {
    auto failure = [](const std::string& what) {
        const int error = errno;
        return Status::failure(what + ": " + std::strerror(error), writeWords(error));
    };
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return failure("cannot read " + from.string());
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        Status status = failure("cannot create " + to.string());
        ::close(in);
        return status;
    }
    Status status;
    const bool read = readAll(in, [&](std::span<const std::uint8_t> chunk) {
        if (writeAll(out, chunk)) return true;
        // Recorded inside the callback while errno still belongs to the write. The false returned
        // then ends the reading.
        status = failure("cannot write " + to.string());
        return false;
    });
    // readAll() also returns false when the write failed; status is then already set, and only a
    // real read error is reported here.
    if (!read && status) status = failure("cannot read " + from.string());
    if (status && ::fsync(out) != 0) status = failure("cannot flush " + to.string());
    // Closing can report a late write error, so it counts as a failure, but an earlier one is
    // kept.
    if (::close(out) != 0 && status) status = failure("cannot close " + to.string());
    ::close(in);
    return status;
}

// Appends to the whole name and keeps the extension: "save.dat" with ".bak" becomes
// "save.dat.bak".
fs::path withSuffix(const fs::path& path, std::string_view suffix) {
    fs::path out = path;
    out += suffix;
    return out;
}

}  // namespace

// By default this signal ends the process when a file grows past the size limit. Ignored, the
// write fails with EFBIG instead, which writeWords() has words for.
void ignoreFileSizeSignal() {
    ::signal(SIGXFSZ, SIG_IGN);
}

fs::path backupPathOf(const fs::path& path) {
    return withSuffix(path, ".bak");
}

// Picks the next number and the ones to delete. `keep` includes the new file: with 1, 2 and 5
// taken and keep 3, next is 6, and of 1, 2, 5, 6 only 1 is stale.
AsideNumbers asideNumbers(const std::vector<std::string>& names, std::string_view prefix, int keep) {
    std::vector<long> taken;
    for (const std::string& name : names)
        if (auto n = numberAfter(name, prefix)) taken.push_back(*n);
    AsideNumbers out;
    // One above the highest, never a gap, so a larger number means a later file and the stale ones
    // are the oldest.
    out.next = taken.empty() ? 1 : *std::max_element(taken.begin(), taken.end()) + 1;
    taken.push_back(out.next);
    std::sort(taken.begin(), taken.end());
    // Added on the left rather than subtracted on the right, where an unsigned size smaller than
    // keep would wrap round.
    for (std::size_t i = 0; i + static_cast<std::size_t>(keep) < taken.size(); ++i)
        out.stale.push_back(taken[i]);
    return out;
}

// ---------------------------------------------------------------------------------------------

namespace {
std::optional<std::string> processEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}
}  // namespace

Result<fs::path> resolveDataDirectory(std::optional<std::string> flag, Log& log) {
    return resolveDataDirectory(std::move(flag), log, processEnvironment);
}

// Differs in the last check, which asks for permission to read rather than to write.
Result<fs::path> resolveReadableDataDirectory(std::optional<std::string> flag, Log& log) {
    return resolveDataDirectory(std::move(flag), log, processEnvironment, false);
}

// The first source that is set decides: the flag, COINPUSHER_DATA_DIR, XDG_DATA_HOME, then HOME.
// If its directory turns out unusable the call fails and does not try the next one, so saves never
// land somewhere unexpected. The environment comes in as a function, so a caller can supply its
// own.
Result<fs::path> resolveDataDirectory(std::optional<std::string> flag, Log& log, const EnvironmentLookup& env,
                                      bool forWriting) {
    auto fail = [&](std::string error) {
        log.warning(error);
        return Result<fs::path>::failure(std::move(error));
    };
    auto variable = [&](const char* name) -> std::optional<std::string> {
        auto value = env(name);
        // An empty variable counts as unset, whereas an empty flag is an error below.
        if (value && value->empty()) return std::nullopt;
        return value;
    };

    fs::path dir;
    std::string source;
    if (flag) {
        if (flag->empty()) return fail("--data-dir was given an empty path");
        dir = *flag;
        source = "--data-dir";
    } else if (auto own = variable("COINPUSHER_DATA_DIR")) {
        dir = *own;
        source = "$COINPUSHER_DATA_DIR";
    } else {
        auto xdg = variable("XDG_DATA_HOME");
        // A relative value is dropped with a log line, and the search goes on to HOME.
        if (xdg && !fs::path(*xdg).is_absolute()) {
            log.info("ignoring $XDG_DATA_HOME: not an absolute path: " + *xdg);
            xdg.reset();
        }
        if (xdg) {
            dir = fs::path(*xdg) / "coinpusher";
            source = "$XDG_DATA_HOME";
        } else if (auto home = variable("HOME")) {
            dir = fs::path(*home) / ".local" / "share" / "coinpusher";
            source = "$HOME";
        } else {
            return fail(
                "no data directory: pass --data-dir or set COINPUSHER_DATA_DIR, XDG_DATA_HOME or HOME");
        }
    }

    std::error_code ec;
    // Absolute, so that a later change of the working directory cannot move the saves.
    fs::path absolute = fs::absolute(dir, ec);
    if (ec) return fail("data directory " + dir.string() + " (from " + source + "): " + ec.message());
    // Works on the text alone: "/a/./b/../c" becomes "/a/c", without looking at the disk or
    // following links.
    dir = absolute.lexically_normal();
    // A directory that already exists is no error here.
    fs::create_directories(dir, ec);
    if (ec)
        return fail("cannot create data directory " + dir.string() + " (from " + source +
                    "): " + ec.message());
    if (!fs::is_directory(dir, ec))
        return fail("data directory " + dir.string() + " (from " + source + ") is not a directory");
    // On a directory, X is the right to reach its entries and W the right to create, rename and
    // remove them, which every save needs.
    if (::access(dir.c_str(), forWriting ? W_OK | X_OK : R_OK | X_OK) != 0)
        return fail("data directory " + dir.string() + " (from " + source + ") is not " +
                    (forWriting ? "writable: " : "readable: ") + lastError());
    log.info("data directory " + dir.string() + " (from " + source + ")");
    return dir;
}

// ---------------------------------------------------------------------------------------------

DiskFiles::DiskFiles(fs::path dataDirectory, Log& log)
    : dataDirectory_(std::move(dataDirectory)), log_(log) {}

// The path operator puts a relative path under the data directory and takes an absolute one as it
// stands.
fs::path DiskFiles::resolve(const fs::path& path) const {
    return dataDirectory_ / path;
}

bool DiskFiles::exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(resolve(path), ec);
}

// Returns nullopt for a missing or unreadable file, and an empty vector for an empty one.
std::optional<std::vector<std::uint8_t>> DiskFiles::read(const fs::path& path) {
    const fs::path target = resolve(path);
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is an ordinary answer and is not logged.
        if (errno != ENOENT) log_.warning("cannot open " + target.string() + ": " + lastError());
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    struct stat info {};
    // The size only saves reallocations; reading still runs to the real end if the file has
    // another length.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    const bool ok = readAll(fd, [&](std::span<const std::uint8_t> chunk) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        return true;
    });
    if (!ok) log_.warning("cannot read " + target.string() + ": " + lastError());
    ::close(fd);
    if (!ok) return std::nullopt;
    return bytes;
}

// Succeeds only once the new bytes and their name are flushed. A failure before the final rename
// removes the temporaries and leaves the target as it was; one after it means the new bytes are in
// place but perhaps not yet durable.
Status DiskFiles::writeAtomic(const fs::path& path, std::span<const std::uint8_t> bytes, bool keepBackup) {
    const fs::path target = resolve(path);
    const std::string name = target.filename().string();
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string pid = std::to_string(::getpid());
    // In the target's own directory, since a rename cannot cross file systems. The process id
    // keeps two processes apart and tells removeStaleTemps() whose file it is.
    const fs::path temp = dir / (name + ".tmp-" + pid);
    const fs::path backup = backupPathOf(target);
    const fs::path backupTemp = dir / (name + ".bak.tmp-" + pid);

    // A debug line only: the caller warns, knowing whether this failure is news. `failCall` takes the
    // errno of the failed call before anything else can change it.
    auto fail = [&](std::string reason, std::string words) {
        ::unlink(temp.c_str());
        ::unlink(backupTemp.c_str());
        Status failure = Status::failure("cannot save " + target.string() + ": " + reason, std::move(words));
        log_.debug(failure.message());
        return failure;
    };
    auto failCall = [&](const std::string& what) {
        const int error = errno;
        return fail(what + ": " + std::strerror(error), writeWords(error));
    };
    if (name.empty() || name == "." || name == "..")
        return fail("not a file name", "the save has no file name");

    // The old file stays under its name until the rename, so a crash at any point leaves either the
    // old or the new bytes there; the backup is in place and flushed before the old file goes.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return failCall("cannot create " + temp.string());
    step("temp-created");
    if (!writeAll(fd, bytes)) {
        // Built before the close, which could change errno. The file is unlinked while still open,
        // which POSIX allows.
        Status failure = failCall("cannot write " + temp.string());
        ::close(fd);
        return failure;
    }
    step("temp-written");
    // Must come before the rename: otherwise the new name could reach the disk ahead of the bytes,
    // and a power cut would leave a broken file in place of the old one.
    if (::fsync(fd) != 0) {
        Status failure = failCall("cannot flush " + temp.string());
        ::close(fd);
        return failure;
    }
    if (::close(fd) != 0) return failCall("cannot close " + temp.string());
    step("temp-synced");

    struct stat old {};
    // On a first save there is no target and so no backup. lstat does not follow links, so a
    // symbolic link is refused below as not a regular file.
    if (keepBackup && ::lstat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode))
            return fail("the existing " + name + " is not a regular file",
                        "the file " + name + " is not a regular file");
        ::unlink(backupTemp.c_str());
        // A hard link gives the old bytes a second name without copying them; the later rename
        // changes only what the target's name points to. Where linking fails, a flushed copy takes
        // its place.
        if (::link(target.c_str(), backupTemp.c_str()) != 0) {
            if (Status copied = copySynced(target, backupTemp); !copied)
                return fail("backup: " + copied.message(), copied.advice());
        }
        // Replacing the old backup by rename keeps a complete backup under its name throughout.
        if (::rename(backupTemp.c_str(), backup.c_str()) != 0)
            return failCall("cannot make the backup " + backup.string());
        // When the backup already was a link to the same file, rename does nothing and leaves the link.
        ::unlink(backupTemp.c_str());
        if (Status synced = syncDirectory(dir); !synced) return fail(synced.message(), synced.advice());
        step("backup-made");
    }

    // Replaces the target in one step, so a reader opening it finds either the old file or the new
    // one.
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return failCall("cannot rename " + temp.string() + " over it");
    step("renamed");
    if (Status synced = syncDirectory(dir); !synced) {
        // The new bytes are in place but may not survive a power cut; say so rather than claim success.
        Status failure = Status::failure(
            "cannot save " + target.string() + ": written, but not flushed: " + synced.message(),
            synced.advice());
        log_.debug(failure.message());
        return failure;
    }
    step("dir-synced");
    removeStaleTemps(dir, name);
    return Status::ok();
}

void DiskFiles::removeStaleTemps(const fs::path& dir, const std::string& name) {
    // Temporaries left by a process that died mid-save; those of a live process are its own business.
    std::error_code ec;
    // If the directory cannot be listed, the error code leaves the loop empty; the save has
    // already succeeded.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string entryName = entry.path().filename().string();
        auto pid = numberAfter(entryName, name + ".tmp-");
        if (!pid) pid = numberAfter(entryName, name + ".bak.tmp-");
        // Zero is skipped because kill() would take it as the caller's own process group.
        if (!pid || *pid == ::getpid() || *pid <= 0) continue;
        // Signal 0 is not delivered; it only asks whether the process exists. ESRCH alone proves
        // it gone: a refusal such as EPERM means it is running, and its file stays.
        if (::kill(static_cast<pid_t>(*pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code removeError;
        if (fs::remove(entry.path(), removeError))
            log_.info("removed " + entry.path().string() + " left by an interrupted save");
    }
}

// Renames a file out of the way under a numbered name: "save.dat" with label "bad" becomes
// "save.dat.bad-1", then "save.dat.bad-2". Returns the new path, already resolved.
Result<fs::path> DiskFiles::moveAside(const fs::path& path, std::string_view label) {
    const fs::path target = resolve(path);
    const std::string name = target.filename().string();
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string suffix = "." + std::string(label) + "-";
    auto fail = [&](std::string reason) {
        log_.warning(reason);
        return Result<fs::path>::failure(std::move(reason));
    };
    struct stat info {};
    // lstat looks at the entry itself, so a link whose target is missing can be moved too.
    if (name.empty() || ::lstat(target.c_str(), &info) != 0)
        return fail("cannot move " + target.string() + " aside: " + lastError());

    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        names.push_back(entry.path().filename().string());
    const AsideNumbers numbers = asideNumbers(names, name + suffix, kQuarantineKeep);
    const fs::path aside = withSuffix(target, suffix + std::to_string(numbers.next));
    if (::rename(target.c_str(), aside.c_str()) != 0)
        return fail("cannot move " + target.string() + " aside to " + aside.string() + ": " + lastError());
    // The file has already moved, so a failed flush is logged and the call still succeeds.
    if (Status synced = syncDirectory(dir); !synced) log_.warning(synced.message());
    log_.warning("moved " + std::string(label) + " " + target.string() + " aside to " + aside.string());
    // Old files go only after the new one has its name, so a failed rename costs none of them. One
    // that cannot be deleted is found again by the next call.
    for (long stale : numbers.stale) {
        const fs::path old = withSuffix(target, suffix + std::to_string(stale));
        std::error_code removeError;
        if (fs::remove(old, removeError)) log_.info("deleted old " + old.string());
    }
    return aside;
}

}  // namespace cp

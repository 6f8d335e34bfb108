/*
 * Edits a file by working on a hidden copy beside it and renaming that copy over the original.
 * edit_through_copy resolves the path, locks and fills the copy, hands it to the caller's edit as
 * a CheckedStream, and moves it into place once errors, length, mode and flush have been dealt
 * with. CopyGuard holds the copy's name and descriptor meanwhile, so leaving by an exception
 * deletes the copy. What a killed run leaves behind is found by remove_stale_copies, which relies
 * on the same name tag and lock.
 */
#include "redudedid/tags/file_copy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/interrupt_cleanup.h"
#include "common/replace_file.h"
#include "redudedid/tags/checked_stream.h"
#include "redudedid/tags/tagger.h"

namespace redudedid {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCopyTag = ".drtag-";

// Reads errno at the moment of the call, so it has to come straight after the call that failed.
std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// Removes the copy unless it has been moved into place; closes its descriptor.
class CopyGuard {
public:
    CopyGuard(std::string path, int fd)
        : path_(std::move(path)), fd_(fd), on_signal_(common::cleanup::Kind::file, path_) {}
    ~CopyGuard() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    CopyGuard(const CopyGuard&) = delete;
    CopyGuard& operator=(const CopyGuard&) = delete;
    int fd() const { return fd_; }
    // Closes the descriptor and reports whether everything written reached the file.
    void close() {
        // The descriptor is given up first, so the destructor cannot close the same number again
        // when this throws.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) throw TaggingError(errno_text("the copy could not be written"));
    }
    // Belongs after the rename: from then on neither the destructor nor a signal may unlink the
    // old name.
    void release() {
        on_signal_.release();
        path_.clear();
    }

private:
    // Declared before on_signal_, which is constructed from it; members are built in declaration
    // order.
    std::string path_;
    int fd_;
    common::cleanup::Registration on_signal_;  // removed on SIGINT/SIGTERM too
};

void copy_contents(const fs::path& from, int to_fd) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw TaggingError(errno_text("unable to read the file"));
    std::unique_ptr<int, void (*)(int*)> closer(new int(in), [](int* fd) {
        ::close(*fd);
        delete fd;
    });
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw TaggingError(errno_text("unable to read the file"));
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            // A write may take less than asked: if 40000 of 65536 bytes go out, the next round
            // sends the other 25536 from offset 40000.
            const ssize_t w = ::write(to_fd, buf.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                throw TaggingError(errno_text("unable to copy the file"));
            }
            done += w;
        }
    }
}

// A rename changes the folder, which needs its own fsync to survive a power loss. Failure is
// passed over, since the file has already been replaced by then.
void sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool copy_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool is_copy_name(const std::string& name) {
    // The shortest match has 1 + 7 + 6 = 14 characters; anything shorter would make the
    // subtraction below wrap around.
    if (name.size() < 1 + kCopyTag.size() + 6 || name.front() != '.') return false;
    // For ".a.flac.drtag-Ab12Cd", 20 characters long, this is 20 - 6 - 7 = 7, where the tag
    // starts.
    const std::size_t tag_at = name.size() - 6 - kCopyTag.size();
    if (name.compare(tag_at, kCopyTag.size(), kCopyTag) != 0) return false;
    for (std::size_t i = name.size() - 6; i < name.size(); ++i)
        if (!copy_char(name[i])) return false;
    return true;
}

void edit_through_copy(const fs::path& file, const std::function<void(CheckedStream&)>& edit) {
    std::error_code ec;
    const fs::path target = fs::canonical(file, ec);  // a link: replace what it points at
    if (ec) throw TaggingError("unable to open the file: " + ec.message());
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) throw TaggingError(errno_text("unable to open the file"));
    if (!S_ISREG(st.st_mode)) throw TaggingError("not a regular file");
    // A file its owner made read-only is left alone, although the rename
    // could replace it.
    if (::access(target.c_str(), W_OK) != 0) throw TaggingError(errno_text("the file is not writable"));

    std::string tmp = common::sibling_name_template(target, kCopyTag);
    // mkostemp writes the real name into tmp, which the guard and the rename then use.
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) throw TaggingError(errno_text("unable to make a copy in the folder"));
    CopyGuard guard(tmp, fd);
    // Held until the copy is moved or removed: a later run's clean-up passes
    // over a locked copy, which is still in use.
    ::flock(fd, LOCK_EX | LOCK_NB);

    copy_contents(target, fd);
    CheckedStream stream(fd, target.string());
    edit(stream);
    // The edit can return normally after a failed write, so the error stored in the stream
    // decides, ahead of the length check.
    if (stream.error() != 0)
        throw TaggingError(std::string("the tags could not be saved: ") + std::strerror(stream.error()));
    struct stat copy {};
    if (::fstat(fd, &copy) != 0) throw TaggingError(errno_text("the copy could not be checked"));
    if (copy.st_size != stream.expected_length())
        throw TaggingError("the tags could not be saved: the copy has " + std::to_string(copy.st_size) +
                           " bytes instead of " + std::to_string(stream.expected_length()));
    // mkostemp creates the copy with mode 0600, so the original's permission bits have to be put
    // back.
    if (::fchmod(fd, st.st_mode & 07777) != 0) throw TaggingError(errno_text("unable to set the mode of the copy"));
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Another owner needs privileges: the copy stays ours.
    }
    // Flushed before the rename; otherwise a crash could leave the file's name on data that never
    // reached the disk.
    if (::fsync(fd) != 0) throw TaggingError(errno_text("the copy could not be written"));
    guard.close();

    if (::rename(tmp.c_str(), target.c_str()) != 0) throw TaggingError(errno_text("unable to replace the file"));
    guard.release();
    sync_folder(target.parent_path());
}

std::vector<fs::path> remove_stale_copies(const fs::path& folder, std::chrono::system_clock::time_point run_start) {
    std::vector<fs::path> removed;
    const auto started = std::chrono::system_clock::to_time_t(run_start);
    std::error_code ec;
    // With the error code overloads, a folder that cannot be opened or read ends the loop instead
    // of throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!is_copy_name(name)) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        // Compared in whole seconds: with a start at second 100, a copy changed at 99 goes on to
        // the lock test and one changed at 100 stays.
        if (st.st_mtime >= started) continue;  // made during this run, or too recent to tell
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        // A copy still locked belongs to a run that is still at work.
        const bool idle = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        // Unlinked while the lock is still held, and listed only if the unlink worked.
        if (idle && ::unlink(it->path().c_str()) == 0) removed.push_back(it->path());
        ::close(fd);
    }
    return removed;
}

}  // namespace redudedid

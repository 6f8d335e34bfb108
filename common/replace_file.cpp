/*
 * Puts new content in place by writing a hidden file in the target's own folder, which keeps both
 * names on one file system as rename requires. The steps run in a fixed order: exclusive create,
 * write, permission bits, flush, close, rename, flush of the folder. The first failure is kept in
 * `ok` and `err`; the later steps up to the rename are then skipped, except for the close, and the
 * temporary file is removed.
 */
#include "common/replace_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace common {
namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) { return std::strerror(err); }

// Six characters of mkstemp's alphabet from the kernel's random source.
bool fill_random_suffix(std::string& name) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
    // Overwrites the last six characters in place, so the name must have at least six, and a
    // repeated call simply draws a new suffix.
    for (size_t i = 0; i < 6; ++i) name[name.size() - 6 + i] = kAlphabet[bytes[i] % 62];
    return true;
}

bool write_all(int fd, std::string_view data, int& err) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in as the reason.
            err = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::size_t longest_name(const fs::path& folder) {
    const long n = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return n > 0 ? static_cast<std::size_t>(n) : 255;
}

std::string sibling_name_template(const fs::path& file, std::string_view tag) {
    const std::string name = file.filename().string();
    // The leading dot, the tag and the six X. With a limit of 255 and the tag ".new-" this is 12,
    // leaving 243 bytes for the name.
    const std::size_t fixed = 1 + tag.size() + 6;
    const std::size_t room = longest_name(file.parent_path());
    std::size_t keep = room > fixed ? std::min(name.size(), room - fixed) : 0;
    // Never cut inside a UTF-8 sequence.
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return (file.parent_path() / ("." + name.substr(0, keep) + std::string(tag) + "XXXXXX")).string();
}

std::optional<std::string> replace_file(const fs::path& target, std::string_view content, FileAccess access) {
    const mode_t mode = access == FileAccess::usual ? 0666 : 0600;
    struct stat old {};
    // lstat does not follow links, so a link at the target counts as a new file and passes on no
    // permission bits.
    const bool existing = ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    std::string temp = sibling_name_template(target, ".new-");
    int fd = -1;
    // Only a name already taken leads to another try; other errors return at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        if (!fill_random_suffix(temp)) return "no random name for the new file: " + errno_text(errno);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return errno_text(errno);
    }
    if (fd < 0) return "no free name for the new file";

    int err = 0;
    bool ok = write_all(fd, content, err);
    // An existing file keeps its permission bits unless the access says
    // otherwise; owner-only bits are set outright, whatever the umask.
    const bool keep = existing && access != FileAccess::owner_only;
    // The mode given to open was reduced by the umask: under umask 077 an old 0640 file would come
    // back as 0600 without this. It follows the write because writing can clear set-ID bits.
    if (ok && (keep || access != FileAccess::usual)) {
        const mode_t bits = keep ? (old.st_mode & 07777) : 0600;
        if (::fchmod(fd, bits) != 0) {
            ok = false;
            err = errno;
        }
    }
    // Content must be on disk before the rename, or a crash could leave the target's name on an
    // incomplete file.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return errno_text(err);
    }
    // The rename itself reaches the disk with the folder.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // Failures here are not reported, because the target has already been replaced.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

}  // namespace common

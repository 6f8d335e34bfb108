/*
 * Opens a regular file for libavformat through its own read and seek callbacks, and computes an
 * XXH3-128 hash of the bytes as the demuxer reads them. The hash must take the file strictly front
 * to back, so `hashed_` marks the end of the prefix already fed to it. Reads that extend this
 * prefix are hashed on the way through, and content_hash() reads the rest straight from the
 * descriptor. content_hash_of_file() gives the same digest for a path without any demuxing.
 */
#include "redudedid/decoding/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <xxhash.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "redudedid/decoding/av_handles.h"
#include "redudedid/decoding/decoder.h"

namespace redudedid::decoding {
namespace {

constexpr int kIoBufferSize = 1 << 16;

// Every file or URL a demuxer asks for besides the one we opened is refused.
int refuse_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

}  // namespace

InputFile::InputFile(const std::string& path) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; fstat then
    // refuses it. Regular files ignore the flag.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        // Saved at once, since building the message strings may change errno.
        const int error = errno;
        throw DecodeError(error == ENOENT ? DecodeError::Kind::missing : DecodeError::Kind::unreadable,
                          "cannot open " + path + ": " + std::strerror(error), std::strerror(error));
    }
    // A constructor that throws does not get its destructor run, so whatever has been acquired so
    // far is released by the catch block.
    try {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            const int error = errno;
            throw DecodeError(DecodeError::Kind::unreadable,
                              "cannot read the status of " + path + ": " + std::strerror(error), std::strerror(error));
        }
        if (!S_ISREG(st.st_mode)) throw DecodeError(DecodeError::Kind::not_regular, "not a regular file: " + path);
        if (st.st_size == 0) throw DecodeError(DecodeError::Kind::empty, "empty file: " + path);
        size_ = st.st_size;
        hash_state_ = XXH3_createState();
        if (!hash_state_ || XXH3_128bits_reset(static_cast<XXH3_state_t*>(hash_state_)) != XXH_OK)
            throw DecodeError(DecodeError::Kind::internal, "out of memory");

        // Comes from av_malloc() because libavformat may free or replace the buffer. It belongs to
        // this code until avio_alloc_context() succeeds, hence the av_free() on failure.
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
        if (!buffer) throw DecodeError(DecodeError::Kind::internal, "out of memory");
        // The 0 makes the context read-only. `this` is handed to the callbacks, so the object must
        // stay at its address as long as `io_` exists.
        io_ = avio_alloc_context(buffer, kIoBufferSize, 0, this, &InputFile::read, nullptr, &InputFile::seek);
        if (!io_) {
            av_free(buffer);
            throw DecodeError(DecodeError::Kind::internal, "out of memory");
        }
        format_ = avformat_alloc_context();
        if (!format_) throw DecodeError(DecodeError::Kind::internal, "out of memory");
        format_->pb = io_;
        format_->io_open = &refuse_open;
        // The path only serves the demuxer's guess by the extension, as it did
        // for the ffmpeg program.
        int rc = avformat_open_input(&format_, path.c_str(), nullptr, nullptr);  // frees format_ on failure
        if (rc < 0) throw read_error("cannot read " + path, rc);
        // Reads packets ahead to fill in parameters the header leaves out; those reads pass
        // through read() and count towards the hash too.
        rc = avformat_find_stream_info(format_, nullptr);
        if (rc < 0) throw read_error("cannot read the streams of " + path, rc);
    } catch (...) {
        close();
        throw;
    }
}

InputFile::~InputFile() { close(); }

// Works on a partly built object and can be called again, as each member is tested first and
// cleared after. The demuxer goes before the I/O context it reads through.
void InputFile::close() {
    if (format_) avformat_close_input(&format_);  // leaves a caller's AVIOContext alone
    if (io_) {
        // Frees the context's current buffer, which may no longer be the one allocated in the
        // constructor.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (hash_state_) XXH3_freeState(static_cast<XXH3_state_t*>(hash_state_));
    hash_state_ = nullptr;
}

void InputFile::hash_read(const std::uint8_t* buf, std::int64_t at, int n) {
    // Only reads that continue the hashed run count; a demuxer that jumps
    // back re-reads bytes already hashed, one that jumps ahead leaves a gap
    // that content_hash() fills.
    if (at > hashed_ || at + n <= hashed_) return;
    // Drops the part already hashed. With `hashed_` at 100, a read of 64 bytes at 60 ends at 124:
    // the first 40 bytes are skipped, 24 are hashed and `hashed_` becomes 124. A read of 64 at 0
    // or at 200 would have been turned away above.
    const std::int64_t skip = hashed_ - at;
    XXH3_128bits_update(static_cast<XXH3_state_t*>(hash_state_), buf + skip, static_cast<std::size_t>(n - skip));
    hashed_ = at + n;
}

namespace {

// Hashes what `fd` holds from `from` to its end into `state`; the new end.
std::int64_t hash_rest(int fd, std::int64_t from, XXH3_state_t* state) {
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
        // pread() leaves the descriptor's offset alone, so the demuxer's position is not
        // disturbed. Short reads are fine, as `from` advances by what actually came.
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(from));
        if (n == 0) return from;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            throw DecodeError(DecodeError::Kind::unreadable,
                              std::string("cannot read the file for its hash: ") + std::strerror(error),
                              std::strerror(error));
        }
        XXH3_128bits_update(state, buffer.data(), static_cast<std::size_t>(n));
        from += n;
    }
}

std::string hex_digest(XXH3_state_t* state) {
    const XXH128_hash_t h = XXH3_128bits_digest(state);
    // Two 64-bit halves of 16 hex digits, high half first, plus the terminator. Zero padding keeps
    // the length fixed: halves 1 and 0x2a give "0000000000000001000000000000002a".
    char hex[33];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(h.high64),
                  static_cast<unsigned long long>(h.low64));
    return hex;
}

}  // namespace

std::string InputFile::content_hash() {
    auto* state = static_cast<XXH3_state_t*>(hash_state_);
    // With 700 of 1000 bytes hashed while decoding, only the last 300 are read here. Storing the
    // new end lets a repeated call continue from there, and taking a digest does not alter the
    // state.
    hashed_ = hash_rest(fd_, hashed_, state);
    return hex_digest(state);
}

std::string content_hash_of_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        throw DecodeError(error == ENOENT ? DecodeError::Kind::missing : DecodeError::Kind::unreadable,
                          "cannot open " + path + ": " + std::strerror(error), std::strerror(error));
    }
    XXH3_state_t* state = XXH3_createState();
    try {
        struct stat st {};
        // Checked inside the try block so that the descriptor is closed on this path as well.
        if (!state) throw DecodeError(DecodeError::Kind::internal, "out of memory");
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            throw DecodeError(DecodeError::Kind::not_regular, "not a regular file: " + path);
        XXH3_128bits_reset(state);
        hash_rest(fd, 0, state);
        std::string hex = hex_digest(state);
        XXH3_freeState(state);
        ::close(fd);
        return hex;
    } catch (...) {
        if (state) XXH3_freeState(state);
        ::close(fd);
        throw;
    }
}

int InputFile::read(void* opaque, std::uint8_t* buf, int size) {
    auto* self = static_cast<InputFile*>(opaque);
    // The offset is taken before the read moves it, as hash_read() needs to know where the bytes
    // begin. If it cannot be had, the data is still delivered but not hashed, and content_hash()
    // picks it up later.
    const off_t at = ::lseek(self->fd_, 0, SEEK_CUR);
    for (;;) {
        const ssize_t n = ::read(self->fd_, buf, static_cast<std::size_t>(size));
        if (n > 0) {
            if (at >= 0) self->hash_read(buf, at, static_cast<int>(n));
            return static_cast<int>(n);
        }
        // libavformat expects AVERROR_EOF at the end of the file, not a count of 0.
        if (n == 0) return AVERROR_EOF;
        if (errno != EINTR) return AVERROR(errno);
    }
}

std::int64_t InputFile::seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<InputFile*>(opaque);
    // A query for the file's size, which must not move the position.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(self->fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is FFmpeg's own flag and means nothing to lseek(), so only the plain SEEK_
    // value is passed on.
    whence &= ~AVSEEK_FORCE;
    const off_t pos = ::lseek(self->fd_, static_cast<off_t>(offset), whence);
    return pos < 0 ? AVERROR(errno) : static_cast<std::int64_t>(pos);
}

}  // namespace redudedid::decoding

#include "redudedid/decoding/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
        const int error = errno;
        throw DecodeError(error == ENOENT ? DecodeError::Kind::missing : DecodeError::Kind::unreadable,
                          "cannot open " + path + ": " + std::strerror(error), std::strerror(error));
    }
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

        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
        if (!buffer) throw DecodeError(DecodeError::Kind::internal, "out of memory");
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
        rc = avformat_find_stream_info(format_, nullptr);
        if (rc < 0) throw read_error("cannot read the streams of " + path, rc);
    } catch (...) {
        close();
        throw;
    }
}

InputFile::~InputFile() { close(); }

void InputFile::close() {
    if (format_) avformat_close_input(&format_);  // leaves a caller's AVIOContext alone
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int InputFile::read(void* opaque, std::uint8_t* buf, int size) {
    auto* self = static_cast<InputFile*>(opaque);
    for (;;) {
        const ssize_t n = ::read(self->fd_, buf, static_cast<std::size_t>(size));
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return AVERROR_EOF;
        if (errno != EINTR) return AVERROR(errno);
    }
}

std::int64_t InputFile::seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<InputFile*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(self->fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : AVERROR(errno);
    }
    whence &= ~AVSEEK_FORCE;
    const off_t pos = ::lseek(self->fd_, static_cast<off_t>(offset), whence);
    return pos < 0 ? AVERROR(errno) : static_cast<std::int64_t>(pos);
}

}  // namespace redudedid::decoding

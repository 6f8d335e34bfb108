// The demuxer side of a Decoder: one regular file, opened by us and read by
// libavformat through callbacks, so no name is ever read as a protocol
// ("concat:", "http://") and no demuxer can open a second file or URL (a
// playlist in disguise gets nothing). Private to redudedid/decoding.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace redudedid::decoding {

class InputFile {
public:
    // Opens `path` (links followed); throws DecodeError for anything but a
    // non-empty regular file, or when no demuxer recognises it.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    AVFormatContext* format() const { return format_; }
    std::int64_t size() const { return size_; }

    // XXH3-128 of the file's bytes, in hex (32 digits). The bytes the
    // demuxer read front to back were hashed as they came; the rest, if
    // any (a demuxer that skipped or stopped early), is read here. Throws
    // DecodeError when the rest cannot be read.
    std::string content_hash();

private:
    void close();
    static int read(void* opaque, std::uint8_t* buf, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

    void hash_read(const std::uint8_t* buf, std::int64_t at, int n);

    int fd_ = -1;
    // The hash covers [0, hashed_) of the file so far.
    std::int64_t hashed_ = 0;
    void* hash_state_ = nullptr;  // XXH3_state_t
    std::int64_t size_ = 0;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
};

}  // namespace redudedid::decoding

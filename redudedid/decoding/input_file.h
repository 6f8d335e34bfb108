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

private:
    void close();
    static int read(void* opaque, std::uint8_t* buf, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

    int fd_ = -1;
    std::int64_t size_ = 0;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
};

}  // namespace redudedid::decoding

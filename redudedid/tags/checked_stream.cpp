/*
 * Gives TagLib positioned reads and writes on a descriptor while recording the first error and the
 * length the file ought to reach. Reads and writes go through pread and pwrite with position_, so
 * the descriptor's own offset plays no part. insert and removeBlock shift the tail of the file
 * with move_block and then adjust expected_ by arithmetic, not by asking the file. A caller can
 * therefore compare expected_length with the real length, besides checking error, once the save is
 * done.
 */
#include "redudedid/tags/checked_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace redudedid {
namespace {

constexpr long kChunk = 1 << 16;

}  // namespace

CheckedStream::CheckedStream(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
    // The starting size is the base for later adjustments; if fstat fails, the error is already
    // noted and the base is 0.
    expected_ = length();
}

TagLib::FileName CheckedStream::name() const { return name_.c_str(); }

void CheckedStream::fail(int err) {
    // Later failures do not replace the first. A zero code becomes EIO, because 0 in error_ means
    // that nothing failed.
    if (error_ == 0) error_ = err != 0 ? err : EIO;
}

long CheckedStream::length() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        fail(errno);
        return 0;
    }
    return static_cast<long>(st.st_size);
}

TagLib::ByteVector CheckedStream::readBlock(unsigned long length) {
    if (length == 0 || position_ < 0) return {};
    TagLib::ByteVector out(static_cast<unsigned int>(length), '\0');
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd_, out.data() + done, length - done, position_ + static_cast<long>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno);
        // A result of 0 is the end of the file: the block comes back shorter and no error is
        // noted.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    out.resize(static_cast<unsigned int>(done));
    position_ += static_cast<long>(done);
    return out;
}

bool CheckedStream::write_at(const char* data, std::size_t size, long offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd_, data + done, size - done, offset + static_cast<long>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that accepts no bytes is treated as an error, since retrying it could loop
            // forever.
            fail(n < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void CheckedStream::writeBlock(const TagLib::ByteVector& data) {
    if (data.isEmpty()) return;
    write_at(data.data(), data.size(), position_);
    // Position and expected length advance even if the write failed, so the shortfall shows when
    // the lengths are compared.
    position_ += static_cast<long>(data.size());
    expected_ = std::max(expected_, position_);
}

// Copies `size` bytes from `from` to `to` a chunk at a time, from the end
// when moving forward so that no byte is overwritten before it is read.
bool CheckedStream::move_block(long from, long to, long size) {
    std::vector<char> buf(static_cast<std::size_t>(std::min(kChunk, std::max(size, 1L))));
    for (long done = 0; done < size;) {
        const long n = std::min<long>(kChunk, size - done);
        // Moving 150000 bytes forward uses offsets 84464, 18928 and 0; moving back starts at 0 and
        // goes up.
        const long offset = to > from ? size - done - n : done;
        ssize_t got = 0;
        while ((got = ::pread(fd_, buf.data(), static_cast<std::size_t>(n), from + offset)) < 0 && errno == EINTR) {
        }
        // The range should lie within the file, so a short read is a failure too.
        if (got != n) {
            fail(got < 0 ? errno : EIO);
            return false;
        }
        if (!write_at(buf.data(), static_cast<std::size_t>(n), to + offset)) return false;
        done += n;
    }
    return true;
}

void CheckedStream::insert(const TagLib::ByteVector& data, unsigned long start_in, unsigned long replace_in) {
    const long start = static_cast<long>(start_in);
    const long replace = static_cast<long>(replace_in);
    const long size = static_cast<long>(data.size());
    const long end = length();
    // A replaced range that runs past the end is clipped, leaving no tail to move.
    const long tail_from = std::min(start + replace, end);
    const long tail = std::max(0L, end - tail_from);
    // In a 100-byte file, putting 20 bytes over 5 at offset 10 moves the 85 bytes from 15 to 30,
    // and the length becomes 115.
    if (size > replace) {
        // Grow: the tail moves back first, then the new bytes go in.
        move_block(tail_from, start + size, tail);
    }
    write_at(data.data(), data.size(), start);
    if (size < replace) {
        move_block(tail_from, start + size, tail);
        // The cut comes after the tail has moved down; earlier it would drop bytes still to be
        // copied.
        if (::ftruncate(fd_, start + size + tail) != 0) fail(errno);
    }
    expected_ = std::max(expected_, start) + size - std::min(replace, std::max(0L, expected_ - start));
    position_ = start + size;
}

void CheckedStream::removeBlock(unsigned long start_in, unsigned long length_in) {
    const long start = static_cast<long>(start_in);
    const long end = length();
    // Removing 20 bytes at offset 90 of a 100-byte file cuts just 10.
    const long cut = std::min(static_cast<long>(length_in), std::max(0L, end - start));
    if (cut <= 0) return;
    move_block(start + cut, start, end - start - cut);
    if (::ftruncate(fd_, end - cut) != 0) fail(errno);
    expected_ -= std::min(cut, std::max(0L, expected_ - start));
    position_ = start;
}

void CheckedStream::seek(long offset, Position p) {
    switch (p) {
        case Beginning: position_ = offset; break;
        case Current: position_ += offset; break;
        // End counts from the current file size, so an offset of -128 lands 128 bytes before the
        // end.
        case End: position_ = length() + offset; break;
    }
}

void CheckedStream::truncate(long length) {
    if (::ftruncate(fd_, length) != 0) fail(errno);
    expected_ = length;
}

}  // namespace redudedid

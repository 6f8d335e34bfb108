// A TagLib stream over a file descriptor that keeps account of its writes.
//
// TagLib's own file stream drops the result of every write, so a save that
// runs out of disk (or into a file-size limit) halfway through an insertion
// reports success over a cut file. This stream notes the first failed read,
// write or truncation, and the length the file must have after everything
// TagLib asked of it, so the caller can check both before trusting the save.
#pragma once

#include <string>

#include <taglib/tiostream.h>

namespace redudedid {

class CheckedStream : public TagLib::IOStream {
public:
    // `fd` stays the caller's: it is neither closed nor moved. `name` is
    // what TagLib is told the file is called.
    CheckedStream(int fd, std::string name);

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start = 0, unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return false; }
    bool isOpen() const override { return fd_ >= 0; }
    void seek(long offset, Position p = Beginning) override;
    long tell() const override { return position_; }
    long length() override;
    void truncate(long length) override;

    // The errno of the first operation that failed, 0 when none did.
    int error() const { return error_; }
    // The length the file has if every operation did all it was asked to.
    long expected_length() const { return expected_; }

private:
    bool write_at(const char* data, std::size_t size, long offset);
    bool move_block(long from, long to, long size);
    void fail(int err);

    int fd_;
    std::string name_;
    long position_ = 0;
    long expected_ = 0;
    int error_ = 0;
};

}  // namespace redudedid

#pragma once
// A file of the system's temporary folder that only this user reads and
// that no name reaches: it goes with its object, or with the program. It
// holds what is too large to keep in memory (QuickBooks' answers carried by
// the Web Connector) and is read back a piece at a time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace taxloom::qbfc {

class TempFile {
public:
    // Throws std::runtime_error when the system gives no temporary file.
    TempFile();
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Appends at the end (buffered). Throws std::runtime_error when the disk
    // takes no more.
    void append(std::string_view bytes);
    // Cuts the file back to its first `size` bytes (size <= size()).
    void truncate(std::uint64_t size);
    std::uint64_t size() const { return size_; }
    // Replaces `out` with the bytes [offset, offset + n) (fewer at the end of
    // the file). Throws std::runtime_error when they cannot be read.
    void read(std::uint64_t offset, std::size_t n, std::string& out) const;

private:
    void flush() const;
    std::FILE* file_;
    std::uint64_t size_ = 0;
    // Bytes appended and not yet written, so that a run of small appends
    // costs one write.
    mutable std::string pending_;
};

}  // namespace taxloom::qbfc

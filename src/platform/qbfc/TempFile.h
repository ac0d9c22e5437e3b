#pragma once
// A file of the user's temporary folder (TempFolder) that only this user
// reads and that no name reaches: it is made without a name (or its name
// removed at once), so it goes with its object, or with the program, and
// nothing can put a link in its place. It holds what is too large to keep
// in memory (QuickBooks' answers carried by the Web Connector) and is read
// back a piece at a time.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace taxloom::qbfc {

// The folder temporary files go into: $TMPDIR when it is set, else
// `dataDir` (the user's data folder), else the system's temporary folder.
std::filesystem::path TempFolder(const std::filesystem::path& dataDir = {});

class TempFile {
public:
    // A file in `folder` (empty: TempFolder()). Throws std::runtime_error
    // naming the folder when no file can be made there.
    explicit TempFile(const std::filesystem::path& folder = {});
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
    // The folder the file is in.
    const std::filesystem::path& folder() const { return folder_; }
    // The whole file, its pages mapped for reading: the system reads them
    // as they are come to and gives them back when memory is short. Valid
    // until the next append, truncate or map, or the object's end. Throws
    // std::runtime_error when the file cannot be mapped.
    std::string_view map();

private:
    void flush() const;
    void writeAt(std::uint64_t at, std::string_view bytes) const;
    int fd_ = -1;
    std::filesystem::path folder_;
    std::uint64_t size_ = 0;
    // Bytes appended and not yet written, so that a run of small appends
    // costs one write.
    mutable std::string pending_;
    void unmap();
    void* map_ = nullptr;
    std::size_t mapped_ = 0;
};

}  // namespace taxloom::qbfc

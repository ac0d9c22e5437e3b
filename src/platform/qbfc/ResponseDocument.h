#pragma once
// QuickBooks' response document to one request: in memory, or, when it is
// large (a part of the payroll report carried by the Web Connector), in a
// temporary file that is read a piece at a time, so that no answer is held
// whole in memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/qbfc/TempFile.h"

namespace taxloom::qbfc {

class ResponseDocument {
public:
    ResponseDocument() = default;
    explicit ResponseDocument(std::string text) : text_(std::move(text)) {}
    explicit ResponseDocument(std::shared_ptr<const TempFile> file) : file_(std::move(file)) {}
    // The bytes [offset, offset + size) of a file that holds several
    // documents (the responses of a session, one after another).
    ResponseDocument(std::shared_ptr<const TempFile> file, std::uint64_t offset, std::uint64_t size)
        : file_(std::move(file)), offset_(offset), length_(size) {}

    bool inMemory() const { return !file_; }
    // The text of a document in memory.
    const std::string& text() const { return text_; }
    // Moves the text of a document in memory out of it (left empty).
    std::string takeText() { return std::move(text_); }
    std::uint64_t size() const;
    // Replaces `out` with the bytes [offset, offset + n), fewer at the end.
    void read(std::uint64_t offset, std::size_t n, std::string& out) const;
    // The whole text (a document known to be small, or one that must be
    // whole: a page of a list).
    std::string wholeText() const;

private:
    std::string text_;
    std::shared_ptr<const TempFile> file_;
    std::uint64_t offset_ = 0;
    std::uint64_t length_ = UINT64_MAX;  // to the end of the file
};

}  // namespace taxloom::qbfc

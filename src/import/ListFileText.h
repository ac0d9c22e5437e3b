#pragma once
// A list file's text as the readers take it (ReadListFile), never held in
// the program's own memory: a file in UTF-8 already is read where it lies,
// its pages mapped, read from the disk as the reader comes to them and
// given back by the system when memory is short; a file in Windows-1252 is
// turned into UTF-8 a piece at a time into an unnamed temporary file, which
// is mapped the same way. A payroll report file of a large payroll is
// hundreds of megabytes, more than the program should hold of its own.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace taxloom::qbfc {
class TempFile;
}

namespace taxloom::import {

class ListFileText {
public:
    // Throws ListFileError when the file cannot be read or is empty, or
    // when its text in UTF-8 cannot be set aside (the temporary folder's
    // disk full).
    // `tempFolder` is where a Windows-1252 file's UTF-8 goes (empty:
    // TempFolder()).
    explicit ListFileText(const std::filesystem::path& file, const std::filesystem::path& tempFolder = {});
    ~ListFileText();
    ListFileText(const ListFileText&) = delete;
    ListFileText& operator=(const ListFileText&) = delete;

    // The text: the file's own bytes where they are UTF-8 (a byte-order mark
    // left for the reader to skip) or a workbook, else the bytes read as
    // Windows-1252.
    std::string_view text() const { return converted_ ? convertedText_ : std::string_view(map_, size_); }

private:
    const char* map_ = nullptr;
    std::size_t size_ = 0;
    std::unique_ptr<qbfc::TempFile> converted_;
    std::string_view convertedText_;
};

}  // namespace taxloom::import

#pragma once
// A list file's text as the readers take it (ReadListFile), without a copy
// where the file is UTF-8 already: its pages are mapped, read from the disk
// as the reader comes to them and given back by the system when memory is
// short. A payroll report file of a large payroll is hundreds of megabytes,
// more than the program should hold of its own.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace taxloom::import {

class ListFileText {
public:
    // Throws ListFileError when the file cannot be read or is empty.
    explicit ListFileText(const std::filesystem::path& file);
    ~ListFileText();
    ListFileText(const ListFileText&) = delete;
    ListFileText& operator=(const ListFileText&) = delete;

    // The text: the file's own bytes where they are UTF-8 (a byte-order mark
    // left for the reader to skip) or a workbook, else the bytes read as
    // Windows-1252.
    std::string_view text() const { return converted_.empty() ? std::string_view(map_, size_) : converted_; }

private:
    const char* map_ = nullptr;
    std::size_t size_ = 0;
    std::string converted_;
};

}  // namespace taxloom::import

#include "import/ListFileText.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "import/ExportedLists.h"
#include "platform/qbfc/TempFile.h"
#include "platform/shell/CodePage.h"
#include "platform/shell/Utf8.h"

namespace taxloom::import {

ListFileText::ListFileText(const std::filesystem::path& file, const std::filesystem::path& tempFolder) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // The system's reason ("Permission denied") tells the user what to fix.
    if (fd < 0) throw ListFileError("Cannot open " + file.string() + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        throw ListFileError("Cannot read " + file.string() + ": " + std::strerror(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ListFileError("Cannot read " + file.string() + ": it is not a file");
    }
    if (st.st_size <= 0) {
        ::close(fd);
        throw ListFileError(file.string() + " is empty: export the report from QuickBooks again");
    }
    size_ = static_cast<std::size_t>(st.st_size);
    void* map = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    const int e = errno;
    ::close(fd);
    if (map == MAP_FAILED) {
        size_ = 0;
        throw ListFileError("Cannot read " + file.string() + ": " + std::strerror(e));
    }
    map_ = static_cast<const char*>(map);
    ::madvise(map, size_, MADV_SEQUENTIAL);
    const std::string_view bytes(map_, size_);
    // A workbook is refused by the reader of its list, which says how to save
    // it as a comma-separated file: its bytes are left as they are.
    if (IsWorkbook(bytes)) return;
    std::string_view body = bytes;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    if (shell::isValidUtf8(body)) return;  // the reader skips the byte-order mark
    // Windows-1252 reads byte by byte, so the file converts in pieces.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    try {
        converted_ = std::make_unique<qbfc::TempFile>(tempFolder);
        for (std::size_t at = 0; at < size_; at += kPiece)
            converted_->append(shell::decodeWindows1252(bytes.substr(at, kPiece)));
        convertedText_ = converted_->map();
    } catch (const std::runtime_error& e) {
        converted_.reset();
        ::munmap(const_cast<char*>(map_), size_);
        map_ = nullptr;
        size_ = 0;
        throw ListFileError("Cannot read " + file.string() + " as Windows-1252 text: " + e.what());
    }
}

ListFileText::~ListFileText() {
    if (map_) ::munmap(const_cast<char*>(map_), size_);
}

}  // namespace taxloom::import

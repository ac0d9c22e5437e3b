#include "platform/qbfc/TempFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace taxloom::qbfc {

namespace {
constexpr std::size_t kPendingBytes = 256 * 1024;
}  // namespace

std::filesystem::path TempFolder(const std::filesystem::path& dataDir) {
    if (const char* t = std::getenv("TMPDIR"); t && *t) return t;
    if (!dataDir.empty()) return dataDir;
    std::error_code ec;
    auto system = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : system;
}

TempFile::TempFile(const std::filesystem::path& folder) : folder_(folder.empty() ? TempFolder() : folder) {
    // A file without a name: nothing can reach it, or stand in its place.
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    int e = errno;
    if (fd_ < 0 && (e == EOPNOTSUPP || e == EISDIR || e == EINVAL)) {
        // A file system without unnamed files: a new name (never one that
        // exists, never through a link), removed at once.
        std::string name = (folder_ / ".taxloom-XXXXXX").string();
        std::vector<char> path(name.begin(), name.end());
        path.push_back('\0');
        fd_ = ::mkostemp(path.data(), O_CLOEXEC);
        e = errno;
        if (fd_ >= 0) {
            ::unlink(path.data());
            ::fchmod(fd_, 0600);
        }
    }
    if (fd_ < 0)
        throw std::runtime_error("no temporary file could be made in " + folder_.string() + ": " + std::strerror(e));
}

TempFile::~TempFile() {
    unmap();
    ::close(fd_);
}

void TempFile::unmap() {
    if (map_) ::munmap(map_, mapped_);
    map_ = nullptr;
    mapped_ = 0;
}

std::string_view TempFile::map() {
    flush();
    unmap();
    if (size_ == 0) return {};
    void* m = ::mmap(nullptr, static_cast<std::size_t>(size_), PROT_READ, MAP_SHARED, fd_, 0);
    if (m == MAP_FAILED)
        throw std::runtime_error(std::string("the temporary file could not be read back: ") + std::strerror(errno));
    map_ = m;
    mapped_ = static_cast<std::size_t>(size_);
    ::madvise(map_, mapped_, MADV_SEQUENTIAL);
    return {static_cast<const char*>(map_), mapped_};
}

void TempFile::writeAt(std::uint64_t at, std::string_view bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("the temporary file could not be written (is the disk full?)");
        done += static_cast<std::size_t>(n);
    }
}

void TempFile::flush() const {
    if (pending_.empty()) return;
    writeAt(size_ - pending_.size(), pending_);
    pending_.clear();
}

void TempFile::append(std::string_view bytes) {
    unmap();
    if (pending_.size() + bytes.size() > kPendingBytes) {
        flush();
        if (bytes.size() > kPendingBytes) {
            // Large enough to write as it stands, never copied.
            writeAt(size_, bytes);
            size_ += bytes.size();
            return;
        }
    }
    pending_.append(bytes);
    size_ += bytes.size();
}

void TempFile::truncate(std::uint64_t size) {
    if (size >= size_) return;
    unmap();
    const std::uint64_t written = size_ - pending_.size();
    if (size >= written) {
        pending_.resize(static_cast<std::size_t>(size - written));
    } else {
        pending_.clear();
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
            throw std::runtime_error("the temporary file could not be cut back");
    }
    size_ = size;
}

void TempFile::read(std::uint64_t offset, std::size_t n, std::string& out) const {
    flush();
    out.clear();
    if (offset >= size_) return;
    if (n > size_ - offset) n = static_cast<std::size_t>(size_ - offset);
    out.resize(n);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, out.data() + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw std::runtime_error("the temporary file could not be read back");
        done += static_cast<std::size_t>(got);
    }
}

}  // namespace taxloom::qbfc

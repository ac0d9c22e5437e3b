#include "platform/shell/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/shell/FolderHandle.h"

namespace taxloom::shell {

namespace fs = std::filesystem;

namespace {

constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

std::string failure(const fs::path& file, const char* what, int err) {
    return "The file " + file.string() + " cannot be " + what + ": " + failureReason(err);
}

fs::path folderOf(const fs::path& file) {
    fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// A hidden name beside `file` that is unlikely to be taken; creation with
// O_EXCL settles any clash.
std::string temporaryLeaf(const fs::path& file) {
    static std::atomic<unsigned> sequence{std::random_device{}()};
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%d.%08x.tmp", static_cast<int>(::getpid()), sequence.fetch_add(0x9e3779b9u));
    return "." + file.filename().string() + suffix;
}

// Creates a new, empty temporary file beside `file`, inside the folder
// `dir`; -1 with errno set when none can be made.
int createTemporary(int dir, const fs::path& file, std::string& leaf) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        leaf = temporaryLeaf(file);
        int fd = ::openat(dir, leaf.c_str(), kNewFileFlags, 0600);
        if (fd >= 0) {
            // The umask may have taken the owner's bits; the mode is exact.
            if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
                int err = errno;
                ::close(fd);
                ::unlinkat(dir, leaf.c_str(), 0);
                errno = err;
                return -1;
            }
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// 0 when every byte is written, else the errno of the failure.
int writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// 0 when every byte is written and on disk, else the errno of the failure.
int writeAndSync(int fd, std::string_view bytes) {
    if (int err = writeAll(fd, bytes)) return err;
    if (::fsync(fd) != 0) return errno;
    return 0;
}

// The rename is what makes the new file the one found by its name; flushing
// the folder keeps that after a power cut. The file is already in place, so
// a folder that cannot be flushed is no reason to report a failure.
// Renames `leaf` over `file` inside the folder `dir` (a link at `file` is
// replaced, not followed); on failure the temporary file goes and the error
// is thrown.
void moveIntoPlace(int dir, const std::string& leaf, const fs::path& file) {
    if (::renameat(dir, leaf.c_str(), dir, file.filename().c_str()) != 0) {
        int err = errno;
        ::unlinkat(dir, leaf.c_str(), 0);
        throw ShellError(failure(file, "replaced", err));
    }
    (void)::fsync(dir);
}

// The file written unnamed (O_TMPFILE): a kill before it is complete leaves
// nothing in the folder. False when the folder's file system cannot do this
// or the file cannot be given a name, and the caller falls back to a named
// temporary file; a write failure throws.
bool writeUnnamed(int dir, const fs::path& file, std::string_view bytes) {
    int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        ::close(fd);
        return false;
    }
    if (int err = writeAndSync(fd, bytes)) {
        ::close(fd);
        throw ShellError(failure(file, "written", err));
    }
    std::string leaf;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    bool linked = false;
    for (int attempt = 0; attempt < 64 && !linked; ++attempt) {
        leaf = temporaryLeaf(file);
        if (::linkat(AT_FDCWD, self.c_str(), dir, leaf.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            ::linkat(fd, "", dir, leaf.c_str(), AT_EMPTY_PATH) == 0) {
            linked = true;
        } else if (errno != EEXIST) {
            break;
        }
    }
    int closeErr = ::close(fd) != 0 ? errno : 0;
    if (!linked) return false;
    if (closeErr) {
        ::unlinkat(dir, leaf.c_str(), 0);
        throw ShellError(failure(file, "written", closeErr));
    }
    moveIntoPlace(dir, leaf, file);
    return true;
}

}  // namespace

std::string failureReason(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
            return "the disk is full";
        case EFBIG:
            return "the file is larger than the system allows";
        case EACCES:
        case EPERM:
            return "permission denied";
        case EROFS:
            return "the disk is read-only";
        case ENOENT:
            return "the folder does not exist";
        case ELOOP:
            return "the name is a link";
        case EISDIR:
            return "a folder has that name";
        default:
            return std::strerror(err);
    }
}

void writePrivateFile(const fs::path& file, std::string_view bytes) {
    // The folder is opened once, never through a link; the file is made and
    // renamed from its descriptor.
    const FolderHandle folder(folderOf(file), file);
    if (writeUnnamed(folder.fd(), file, bytes)) return;
    std::string leaf;
    int fd = createTemporary(folder.fd(), file, leaf);
    if (fd < 0) throw ShellError(failure(file, "created", errno));
    int err = writeAndSync(fd, bytes);
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err) {
        ::unlinkat(folder.fd(), leaf.c_str(), 0);
        throw ShellError(failure(file, "written", err));
    }
    moveIntoPlace(folder.fd(), leaf, file);
}

PrivateFileReplacement::PrivateFileReplacement(fs::path target) : target_(std::move(target)) {
    const FolderHandle folder(folderOf(target_), target_);
    dir_ = ::dup(folder.fd());
    if (dir_ < 0) throw ShellError(failure(target_, "created", errno));
    std::string leaf;
    fd_ = createTemporary(dir_, target_, leaf);
    if (fd_ < 0) {
        const int err = errno;
        ::close(dir_);
        throw ShellError(failure(target_, "created", err));
    }
    leaf_ = leaf;
    temporary_ = folderOf(target_) / leaf;
}

PrivateFileReplacement::~PrivateFileReplacement() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlinkat(dir_, leaf_.c_str(), 0);
    }
    if (dir_ >= 0) ::close(dir_);
}

void PrivateFileReplacement::write(std::string_view bytes) {
    if (fd_ < 0) throw ShellError(failure(target_, "written", EBADF));
    if (int err = writeAll(fd_, bytes)) throw ShellError(failure(target_, "written", err));
}

void PrivateFileReplacement::commit() {
    if (fd_ < 0) return;
    // The content came in through another descriptor; flushing this one
    // flushes the file.
    int err = ::fsync(fd_) != 0 ? errno : 0;
    // Whoever wrote the content may have set its own mode on the way.
    if (err == 0 && ::fchmod(fd_, S_IRUSR | S_IWUSR) != 0) err = errno;
    if (::close(fd_) != 0 && err == 0) err = errno;
    fd_ = -1;
    if (err) {
        ::unlinkat(dir_, leaf_.c_str(), 0);
        throw ShellError(failure(target_, "written", err));
    }
    moveIntoPlace(dir_, leaf_, target_);
}

void makePrivateFolders(const fs::path& folder) {
    fs::path prefix;
    for (const fs::path& part : folder.lexically_normal()) {
        prefix /= part;
        if (part.empty() || part == "/" || part == "." || part == "..") continue;
        if (::mkdir(prefix.c_str(), 0700) == 0) {
            // mkdir's mode passes through the umask, which may take more
            // than the group and others' bits.
            if (::chmod(prefix.c_str(), S_IRWXU) != 0)
                throw ShellError("The folder " + prefix.string() + " cannot be made private: " + failureReason(errno));
            continue;
        }
        int err = errno;
        struct stat st {};
        if (err == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        throw ShellError("The folder " + prefix.string() +
                         " cannot be created: " + failureReason(err == EEXIST ? ENOTDIR : err));
    }
}

}  // namespace taxloom::shell

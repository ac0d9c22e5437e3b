#include "platform/shell/FolderHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/shell/PrivateFile.h"
#include "platform/shell/ShellError.h"

namespace taxloom::shell {

FolderHandle::FolderHandle(const std::filesystem::path& folder, const std::filesystem::path& forFile)
    : path_(folder.empty() ? std::filesystem::path(".") : folder) {
    const std::string file = forFile.empty() ? std::string() : "The file " + forFile.string() + " cannot be created: ";
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
        const int err = errno;
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            throw ShellError(file + (file.empty() ? "The folder " : "the folder ") + path_.string() +
                             " is a link to another place: nothing is written or moved through it. Put a folder of "
                             "its own in its place.");
        if (!file.empty()) throw ShellError(file + failureReason(err == ELOOP ? ENOTDIR : err));
        throw ShellError("The folder " + path_.string() +
                         " cannot be opened: " + failureReason(err == ELOOP ? ENOTDIR : err));
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw ShellError(file + (file.empty() ? "The folder " : "the folder ") + path_.string() + " is not a folder.");
    }
}

FolderHandle::~FolderHandle() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace taxloom::shell

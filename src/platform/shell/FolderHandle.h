#pragma once
// A folder the program writes or moves files into, opened once without
// following a link: a folder that is a link (planted to send an archive or
// a user's list elsewhere) is refused, and every name inside it is then
// reached from the folder's own descriptor, so a link put in its place
// after the check is not followed either.
#include <filesystem>

namespace taxloom::shell {

class FolderHandle {
public:
    // Throws ShellError naming the folder when it is a link, is no folder or
    // cannot be opened; `forFile`, when given, is the file to be written
    // there, named in the message too.
    explicit FolderHandle(const std::filesystem::path& folder, const std::filesystem::path& forFile = {});
    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace taxloom::shell

#pragma once
// Files that hold Social Security numbers or go to an agency (filing files,
// exports, archives, printed reports, backups) are written whole or not at
// all, readable by the user alone, and never through a link: a full disk, a
// failed write or a kill part-way leaves the earlier file of that name as it
// was.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/shell/ShellError.h"

namespace taxloom::shell {

// Writes `bytes` to `file` through a temporary file in the same folder
// (created 0600, never through a link), flushed to disk and then renamed
// over `file`. The folder itself must be no link (ShellError names it). A link at `file` is replaced, not followed; an
// existing file ends 0600 whatever its mode was. On any error the temporary file is gone, the earlier file is
// untouched, and ShellError says what failed and where.
void writePrivateFile(const std::filesystem::path& file, std::string_view bytes);

// The same for content that another library writes by path (a database
// copy) or that is written a piece at a time (write()): an empty temporary
// file, 0600, beside `target`; commit() flushes it and renames it over
// `target`. Without commit() (a failure part-way) the temporary file is
// removed and `target` stays as it was.
class PrivateFileReplacement {
public:
    explicit PrivateFileReplacement(std::filesystem::path target);
    ~PrivateFileReplacement();
    PrivateFileReplacement(const PrivateFileReplacement&) = delete;
    PrivateFileReplacement& operator=(const PrivateFileReplacement&) = delete;

    const std::filesystem::path& temporaryPath() const { return temporary_; }
    // Appends `bytes` to the temporary file. Throws ShellError saying what
    // failed (the disk is full, ...) and naming `target`.
    void write(std::string_view bytes);
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::string leaf_;  // the temporary file's name in its folder
    int fd_ = -1;
    int dir_ = -1;  // the folder, opened without following a link
};

// Creates `folder` and any missing parent, each created one 0700 whatever
// the umask; folders that exist keep their mode. Throws ShellError naming
// the folder that cannot be made.
void makePrivateFolders(const std::filesystem::path& folder);

// Why a file operation failed, in words a user can act on ("the disk is
// full", "permission denied", ...), from an errno value.
std::string failureReason(int err);

}  // namespace taxloom::shell

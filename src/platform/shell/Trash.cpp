#include "platform/shell/Trash.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/shell/FolderHandle.h"
#include "platform/shell/ShellError.h"

namespace taxloom::shell {

namespace fs = std::filesystem;

namespace {

fs::path posixHome() {
    if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
    throw ShellError("The trash cannot be found: HOME is not set.");
}

// Creates a folder (and missing parents); the trash's own folders are the
// user's alone.
void ensureDir(const fs::path& dir, bool privateDir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return;
    fs::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), privateDir ? 0700 : 0755) != 0 && errno != EEXIST)
        throw ShellError("The trash folder " + dir.string() + " cannot be created: " + std::strerror(errno));
    if (!fs::is_directory(dir, ec)) throw ShellError("The trash folder " + dir.string() + " is not a folder.");
}

// The Path= value of a .trashinfo file: the absolute path, URL-escaped.
std::string escapePath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string deletionDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

// The n-th name for an item: "name", then "name.2", "name.3" ... with the
// suffix before a file's extension.
std::string candidateName(const fs::path& name, bool isDir, int n) {
    if (n == 1) return name.string();
    std::string suffix = "." + std::to_string(n);
    if (isDir || !name.has_extension() || name.stem().empty()) return name.string() + suffix;
    return name.stem().string() + suffix + name.extension().string();
}

bool isWithin(const fs::path& inner, const fs::path& outer) {
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

void writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ShellError(std::string("The trash information cannot be written: ") + std::strerror(errno));
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace

fs::path trashDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    fs::path data = (xdg && *xdg && fs::path(xdg).is_absolute()) ? fs::path(xdg) : posixHome() / ".local" / "share";
    return data / "Trash";
}

fs::path moveToTrash(const fs::path& item) {
    fs::path abs = fs::absolute(item).lexically_normal();
    if (!abs.has_filename()) abs = abs.parent_path();  // "dir/" -> "dir"
    std::error_code ec;
    auto st = fs::symlink_status(abs, ec);
    if (ec || !fs::exists(st)) throw ShellError("Cannot move " + abs.string() + " to the trash: it does not exist.");
    if (abs == abs.root_path()) throw ShellError("Cannot move the root folder to the trash.");
    const bool isDir = fs::is_directory(st);

    fs::path trash = fs::absolute(trashDir()).lexically_normal();
    if (isWithin(trash, abs))
        throw ShellError("Cannot move " + abs.string() + " to the trash: it contains the trash itself.");
    if (isWithin(abs, trash)) throw ShellError("Cannot move " + abs.string() + " to the trash: it is in the trash.");

    ensureDir(trash, true);
    ensureDir(trash / "files", true);
    ensureDir(trash / "info", true);
    // The item goes into the trash's own folders, never through a link put
    // in their place: both are opened without following one.
    const FolderHandle files(trash / "files");
    const FolderHandle infos(trash / "info");

    const fs::path name = abs.filename();
    const std::string info =
        "[Trash Info]\nPath=" + escapePath(abs.string()) + "\nDeletionDate=" + deletionDate() + "\n";

    for (int n = 1; n < 100000; ++n) {
        const std::string candidate = candidateName(name, isDir, n);
        const fs::path target = trash / "files" / candidate;
        // Claim the name by creating its info file exclusively.
        const std::string infoName = candidate + ".trashinfo";
        int fd = ::openat(infos.fd(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw ShellError("Cannot move " + abs.string() + " to the trash: " + std::strerror(errno));
        }
        struct stat taken {};
        if (::fstatat(files.fd(), candidate.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
            // a file without its info: leave it alone
            ::close(fd);
            ::unlinkat(infos.fd(), infoName.c_str(), 0);
            continue;
        }
        try {
            writeAll(fd, info);
        } catch (...) {
            ::close(fd);
            ::unlinkat(infos.fd(), infoName.c_str(), 0);
            throw;
        }
        ::close(fd);

        if (::renameat(AT_FDCWD, abs.c_str(), files.fd(), candidate.c_str()) == 0) return target;
        int err = errno;
        if (err == EXDEV) {
            // Another file system: copy, then remove the original.
            std::error_code cec;
            fs::copy(abs, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, cec);
            if (!cec) {
                fs::remove_all(abs, cec);
                if (!cec) return target;
                // The copy in the trash is complete and is kept: part of the
                // original may already be gone.
                throw ShellError("Moved a copy of " + abs.string() +
                                 " to the trash, but the original could not be removed: " + cec.message());
            }
            std::error_code ignore;
            fs::remove_all(target, ignore);
            ::unlinkat(infos.fd(), infoName.c_str(), 0);
            throw ShellError("Cannot move " + abs.string() + " to the trash: " + cec.message());
        }
        ::unlinkat(infos.fd(), infoName.c_str(), 0);
        throw ShellError("Cannot move " + abs.string() + " to the trash: " + std::strerror(err));
    }
    throw ShellError("Cannot move " + abs.string() + " to the trash: no free name.");
}

}  // namespace taxloom::shell

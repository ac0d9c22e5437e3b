#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "platform/shell/PrivateFile.h"

using namespace taxloom::shell;
namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writePlain(const fs::path& p, const std::string& text, mode_t mode) {
    std::ofstream(p, std::ios::binary) << text;
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
}

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Every name in the folder: a leftover temporary file shows up here.
std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A large record-like text, so that a size limit stops the write part-way.
std::string bigFile() {
    std::string s;
    for (int i = 0; s.size() < 200000; ++i) s += "RW" + std::to_string(100000000 + i) + std::string(498, ' ') + "\r\n";
    return s;
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t m) : old_(::umask(m)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

// Files may grow only to `bytes` while it lives; a write beyond fails with
// EFBIG instead of killing the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit l = saved_;
        l.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, old_);
    }

private:
    rlimit saved_{};
    sighandler_t old_;
};

class PrivateFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("taxloom-private-file-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

}  // namespace

TEST_F(PrivateFileTest, ExistingFileOfAnyModeEndsForTheUserAloneWithTheNewContent) {
    for (mode_t mode : {0644u, 0666u, 0600u, 0400u}) {
        SCOPED_TRACE(mode);
        for (mode_t mask : {022u, 0u}) {
            ScopedUmask umask(mask);
            const fs::path file = dir / "W2REPORT.txt";
            writePlain(file, "RA old and longer content\r\nRE\r\nRF\r\n", mode);
            writePrivateFile(file, "RA new\r\n");
            EXPECT_EQ(readAll(file), "RA new\r\n");
            EXPECT_EQ(modeOf(file), 0600u);
            EXPECT_EQ(namesIn(dir), std::set<std::string>{"W2REPORT.txt"});
        }
    }
    // A new file, too, under a umask that would give it to everyone.
    ScopedUmask umask(0);
    writePrivateFile(dir / "UIWAGE.TXT", "x");
    EXPECT_EQ(modeOf(dir / "UIWAGE.TXT"), 0600u);
}

TEST_F(PrivateFileTest, LinkAtTheNameIsReplacedAndItsTargetUntouched) {
    const fs::path pointee = dir / "elsewhere.txt";
    writePlain(pointee, "someone else's file", 0644);
    const fs::path file = dir / "IRSTax.txt";
    fs::create_symlink(pointee, file);
    writePrivateFile(file, "T record\r\n");
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(readAll(file), "T record\r\n");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(readAll(pointee), "someone else's file");
    EXPECT_EQ(modeOf(pointee), 0644u);

    // A dangling link is not followed either: nothing is created where it points.
    const fs::path dangling = dir / "UIWAGE.TXT";
    fs::create_symlink(dir / "nowhere", dangling);
    writePrivateFile(dangling, "x");
    EXPECT_FALSE(fs::is_symlink(dangling));
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// A folder that is a link (an archive folder pointed elsewhere) is never
// written through, by either way of writing; nothing lands where it points.
TEST_F(PrivateFileTest, AFolderThatIsALinkIsRefusedAndItsTargetUntouched) {
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path folder = dir / "Taxloom Archive";
    fs::create_directory_symlink(elsewhere, folder);
    try {
        writePrivateFile(folder / "12-3456789-Emp.bak", "rows");
        ADD_FAILURE() << "written through a link";
    } catch (const ShellError& e) {
        EXPECT_NE(std::string(e.what()).find("the folder " + folder.string() + " is a link"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(PrivateFileReplacement{folder / "db.sqlite"}, ShellError);
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(PrivateFileTest, FailureMidWriteKeepsTheEarlierFileWholeAndLeavesNoTemporaryFile) {
    const fs::path file = dir / "W2REPORT.txt";
    const std::string earlier = "RA earlier complete file\r\nRF\r\n";
    writePlain(file, earlier, 0600);
    try {
        FileSizeLimit limit(64 * 1024);
        writePrivateFile(file, bigFile());
        FAIL() << "a write past the size limit must fail";
    } catch (const ShellError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find(file.string()), std::string::npos) << m;
        EXPECT_NE(m.find("larger than the system allows"), std::string::npos) << m;
    }
    EXPECT_EQ(readAll(file), earlier);
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"W2REPORT.txt"});
}

TEST_F(PrivateFileTest, KillMidWriteKeepsTheEarlierFileWholeAndLeavesNoPartialFile) {
    const fs::path file = dir / "W2REPORT.txt";
    const std::string earlier = "RA earlier complete file\r\nRF\r\n";
    writePlain(file, earlier, 0600);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The size limit's signal, left to its default, kills the writer
        // part-way through the file: no handler or clean-up runs.
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit l{};
        ::getrlimit(RLIMIT_FSIZE, &l);
        l.rlim_cur = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &l);
        try {
            writePrivateFile(file, bigFile());
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was meant to be killed part-way";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(readAll(file), earlier);
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"W2REPORT.txt"});
}

TEST_F(PrivateFileTest, FailuresNameTheFileAndTheReason) {
    struct Case {
        fs::path file;
        const char* reason;
    };
    fs::create_directories(dir / "W2REPORT.txt");
    const Case cases[] = {
        {dir / "missing" / "UIWAGE.TXT", "the folder does not exist"},
        {dir / "W2REPORT.txt", "a folder has that name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        try {
            writePrivateFile(c.file, "x");
            ADD_FAILURE() << "the write must fail";
        } catch (const ShellError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(c.file.string()), std::string::npos) << m;
            EXPECT_NE(m.find(c.reason), std::string::npos) << m;
        }
    }
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"W2REPORT.txt"});
    EXPECT_EQ(failureReason(ENOSPC), "the disk is full");
    EXPECT_EQ(failureReason(EACCES), "permission denied");
}

TEST_F(PrivateFileTest, ReplacementTakesTheNameOnlyWhenCommitted) {
    const fs::path backup = dir / "Taxloom.db.bak";
    writePlain(backup, "earlier backup", 0644);
    {
        PrivateFileReplacement copy(backup);
        EXPECT_EQ(copy.temporaryPath().parent_path(), dir);
        EXPECT_EQ(modeOf(copy.temporaryPath()), 0600u);
        std::ofstream(copy.temporaryPath(), std::ios::binary) << "half a copy";
        // Abandoned: an error in whatever was filling it.
    }
    EXPECT_EQ(readAll(backup), "earlier backup");
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"Taxloom.db.bak"});
    {
        PrivateFileReplacement copy(backup);
        std::ofstream(copy.temporaryPath(), std::ios::binary) << "new backup";
        ::chmod(copy.temporaryPath().c_str(), 0644);
        copy.commit();
    }
    EXPECT_EQ(readAll(backup), "new backup");
    EXPECT_EQ(modeOf(backup), 0600u);
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"Taxloom.db.bak"});

    // Written a piece at a time through the replacement itself; a link at
    // the name is replaced, never followed.
    const fs::path elsewhere = dir / "elsewhere";
    writePlain(elsewhere, "not ours", 0644);
    fs::remove(backup);
    fs::create_symlink(elsewhere, backup);
    {
        PrivateFileReplacement copy(backup);
        copy.write("first piece, ");
        copy.write("second piece");
        copy.commit();
    }
    EXPECT_FALSE(fs::is_symlink(backup));
    EXPECT_EQ(readAll(backup), "first piece, second piece");
    EXPECT_EQ(modeOf(backup), 0600u);
    EXPECT_EQ(readAll(elsewhere), "not ours");
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"Taxloom.db.bak", "elsewhere"}));
}

TEST_F(PrivateFileTest, FoldersMadeAreForTheUserAloneWhateverTheUmask) {
    for (mode_t mask : {0u, 022u, 0277u}) {
        SCOPED_TRACE(mask);
        fs::remove_all(dir / "Corvell Software");
        ScopedUmask umask(mask);
        makePrivateFolders(dir / "Corvell Software" / "Data" / "");
        EXPECT_EQ(modeOf(dir / "Corvell Software"), 0700u);
        EXPECT_EQ(modeOf(dir / "Corvell Software" / "Data"), 0700u);
    }
    // A folder that exists keeps its mode: it is not the program's to change.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    makePrivateFolders(dir / "Corvell Software" / "Archive");
    EXPECT_EQ(modeOf(dir), 0755u);
    EXPECT_EQ(modeOf(dir / "Corvell Software" / "Archive"), 0700u);

    std::ofstream(dir / "plain") << "x";
    EXPECT_THROW(makePrivateFolders(dir / "plain" / "sub"), ShellError);
}

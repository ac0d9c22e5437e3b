// Temporary files: in the user's folder (TMPDIR when set, else the data
// folder), readable by the user alone, without a name anyone could reach or
// replace, and gone with their object.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/qbfc/TempFile.h"

namespace taxloom::testing {
namespace {

namespace fs = std::filesystem;
using qbfc::TempFile;

// TMPDIR as a test sets it, put back as it was.
class TmpDir {
public:
    explicit TmpDir(const char* value) {
        if (const char* v = std::getenv("TMPDIR")) was_ = v;
        if (value) ::setenv("TMPDIR", value, 1);
        else ::unsetenv("TMPDIR");
    }
    ~TmpDir() {
        if (was_) ::setenv("TMPDIR", was_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> was_;
};

// The status of this process's open files in `folder`.
std::vector<struct stat> openIn(const fs::path& folder) {
    std::vector<struct stat> out;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(fd.path(), ec).string().rfind(folder.string() + "/", 0) != 0 || ec) continue;
        struct stat st {};
        if (::stat(fd.path().c_str(), &st) == 0) out.push_back(st);
    }
    return out;
}

class TempFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("taxloom-tempfile-" + std::to_string(::getpid()));
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "tmpdir");
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(TempFileTest, TheFolderIsTmpdirWhenSetElseTheDataFolder) {
    {
        TmpDir set((dir / "tmpdir").c_str());
        EXPECT_EQ(qbfc::TempFolder(dir / "data"), dir / "tmpdir");
    }
    {
        TmpDir unset(nullptr);
        EXPECT_EQ(qbfc::TempFolder(dir / "data"), dir / "data");
        EXPECT_FALSE(qbfc::TempFolder().empty());
    }
    {
        TmpDir empty("");
        EXPECT_EQ(qbfc::TempFolder(dir / "data"), dir / "data");
    }
}

TEST_F(TempFileTest, AFileIsPrivateNamelessAndGoneWithItsObject) {
    const fs::path folder = dir / "data";
    {
        TempFile file(folder);
        std::string big(300 * 1024, 'x');
        file.append("head ");
        file.append(big);
        file.append("tail");
        std::string back;
        file.read(0, 5, back);
        EXPECT_EQ(back, "head ");
        file.read(file.size() - 4, 100, back);
        EXPECT_EQ(back, "tail");
        EXPECT_EQ(file.folder(), folder);

        EXPECT_TRUE(fs::is_empty(folder)) << "the file has a name";
        const auto open = openIn(folder);
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].st_mode & 0777, 0600u);
        EXPECT_EQ(open[0].st_nlink, 0u);
        EXPECT_EQ(static_cast<std::uint64_t>(open[0].st_size), file.size());
    }
    EXPECT_TRUE(openIn(folder).empty());
}

TEST_F(TempFileTest, AFolderThatCannotTakeAFileIsNamed) {
    const fs::path missing = dir / "no such folder";
    try {
        TempFile file(missing);
        ADD_FAILURE() << "a file was made in a folder that does not exist";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace taxloom::testing

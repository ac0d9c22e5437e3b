#include "platform/shell/Trash.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "EnvGuard.h"
#include "platform/shell/ShellError.h"

using namespace taxloom::shell;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tl-trash-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        env.set("HOME", (root / "home").string());
        env.set("XDG_DATA_HOME", std::nullopt);
        fs::create_directories(root / "home");
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path makeFolder(const fs::path& p) {
        fs::create_directories(p / "inner");
        std::ofstream(p / "inner" / "a.txt") << "content";
        return p;
    }
    EnvGuard env;
    fs::path root;
};

}  // namespace

TEST_F(TrashTest, AFolderMovesWithItsContentAndItsInfoFile) {
    fs::path data = makeFolder(root / "home" / "Corvell Software" / "Taxloom Data");
    ASSERT_FALSE(fs::exists(root / "home" / ".local"));  // the trash does not exist yet

    fs::path moved = moveToTrash(data);
    fs::path trash = root / "home" / ".local" / "share" / "Trash";
    EXPECT_EQ(trashDir(), trash);
    EXPECT_EQ(moved, trash / "files" / "Taxloom Data");
    EXPECT_FALSE(fs::exists(data));
    EXPECT_EQ(readFile(moved / "inner" / "a.txt"), "content");
    EXPECT_EQ(fs::status(trash).permissions() & fs::perms::all, fs::perms::owner_all);

    std::string info = readFile(trash / "info" / "Taxloom Data.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
    EXPECT_NE(info.find("Path=" + (root / "home").string() + "/Corvell%20Software/Taxloom%20Data\n"), std::string::npos)
        << info;
    EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;
}

TEST_F(TrashTest, NameClashesGetASuffix) {
    for (int i = 0; i < 3; ++i) {
        makeFolder(root / "Data");
        std::ofstream(root / "Data" / "round") << i;
        moveToTrash(root / "Data");
    }
    std::ofstream(root / "notes.txt") << "1";
    moveToTrash(root / "notes.txt");
    std::ofstream(root / "notes.txt") << "2";
    fs::path second = moveToTrash(root / "notes.txt");

    fs::path files = trashDir() / "files";
    EXPECT_EQ(readFile(files / "Data" / "round"), "0");
    EXPECT_EQ(readFile(files / "Data.2" / "round"), "1");
    EXPECT_EQ(readFile(files / "Data.3" / "round"), "2");
    EXPECT_TRUE(fs::exists(trashDir() / "info" / "Data.3.trashinfo"));
    EXPECT_EQ(second, files / "notes.2.txt");
    EXPECT_EQ(readFile(second), "2");
}

TEST_F(TrashTest, XdgDataHomeIsUsedWhenSet) {
    env.set("XDG_DATA_HOME", (root / "xdg").string());
    makeFolder(root / "Archive");
    fs::path moved = moveToTrash(root / "Archive/");  // a trailing separator is fine
    EXPECT_EQ(moved, root / "xdg" / "Trash" / "files" / "Archive");
    EXPECT_TRUE(fs::exists(moved / "inner" / "a.txt"));
}

TEST_F(TrashTest, RefusesWhatCannotGoAndLeavesNothingBehind) {
    EXPECT_THROW(moveToTrash(root / "missing"), ShellError);
    // The home folder holds the trash itself.
    EXPECT_THROW(moveToTrash(root / "home"), ShellError);
    EXPECT_TRUE(fs::exists(root / "home"));

    // A folder the user may not remove from: the move fails and no info file stays.
    if (geteuid() != 0) {
        makeFolder(root / "locked" / "Data");
        fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(moveToTrash(root / "locked" / "Data"), ShellError);
        fs::permissions(root / "locked", fs::perms::owner_all);
        EXPECT_TRUE(fs::exists(root / "locked" / "Data" / "inner" / "a.txt"));
        EXPECT_TRUE(fs::is_empty(trashDir() / "info"));
    }
}

// A trash "files" folder that is a link is not moved into: the user's list
// stays where it was and nothing lands where the link points.
TEST_F(TrashTest, ATrashFolderThatIsALinkIsNotMovedInto) {
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(trashDir() / "info");
    fs::create_directory_symlink(elsewhere, trashDir() / "files");
    const fs::path list = root / "items.csv";
    std::ofstream(list) << "Payroll Item";
    EXPECT_THROW(moveToTrash(list), ShellError);
    EXPECT_TRUE(fs::exists(list));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(fs::is_empty(trashDir() / "info"));
}

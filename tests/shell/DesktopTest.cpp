#include "platform/shell/Desktop.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "EnvGuard.h"
#include "platform/shell/ShellError.h"

using namespace taxloom::shell;
namespace fs = std::filesystem;

namespace {

// A stand-in xdg-open on PATH that records its arguments, one a line.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tl-desktop-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        log = root / "args.log";
        std::ofstream(root / "xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log.string()
                                         << ".part'; done\nmv '" << log.string() << ".part' '" << log.string() << "'\n";
        fs::permissions(root / "xdg-open", fs::perms::owner_all);
        env.set("PATH", root.string() + ":/usr/bin:/bin");
    }
    void TearDown() override { fs::remove_all(root); }
    std::string waitForLog() {
        for (int i = 0; i < 500 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(log);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    EnvGuard env;
    fs::path root, log;
};

}  // namespace

TEST_F(DesktopTest, AWebPageIsPassedAsOneArgumentWithoutAShell) {
    const std::string url = "https://example.com/a?b=1&c=$(touch pwned);d";
    openUrl(url);
    EXPECT_EQ(waitForLog(), url + "\n");
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(DesktopTest, AFileIsPassedByItsAbsolutePath) {
    fs::path file = root / "rpt Pay Tax.fr3";
    std::ofstream(file) << "x";
    fs::path cwd = fs::current_path();
    fs::current_path(root);
    openFile("rpt Pay Tax.fr3");
    fs::current_path(cwd);
    EXPECT_EQ(waitForLog(), file.string() + "\n");
}

TEST_F(DesktopTest, RefusesWhatIsNoWebPageOrFile) {
    EXPECT_THROW(openUrl("--help"), ShellError);
    EXPECT_THROW(openUrl("file:///etc/passwd"), ShellError);
    EXPECT_THROW(openUrl("https://x\n--y"), ShellError);
    EXPECT_THROW(openFile(root / "missing.fr3"), ShellError);
    env.set("PATH", (root / "empty").string());
    EXPECT_THROW(openUrl("https://example.com"), ShellError);
    EXPECT_FALSE(fs::exists(log));
}

// The opener finds no program, or the program fails: the failure is thrown
// with its reason, for the window to show.
TEST_F(DesktopTest, AnOpenerThatFindsNoProgramIsAFailure) {
    struct Case {
        int status;
        const char* reason;
    };
    fs::path file = root / "rptPayTax.fr3";
    std::ofstream(file) << "x";
    for (const Case& c : {Case{3, "no program to open it is installed"}, Case{4, "no program could open it"},
                          Case{2, "the file or page does not exist"}}) {
        SCOPED_TRACE(c.status);
        std::ofstream(root / "xdg-open") << "#!/bin/sh\nexit " << c.status << "\n";
        fs::permissions(root / "xdg-open", fs::perms::owner_all);
        for (auto open : {std::function<void()>([&] { openUrl("https://example.com/help"); }),
                          std::function<void()>([&] { openFile(file); })}) {
            try {
                open();
                ADD_FAILURE() << "no failure reported";
            } catch (const ShellError& e) {
                EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            }
        }
    }
}

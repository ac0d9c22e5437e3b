#include "platform/ini/IniFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace taxloom;
namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tl-ini-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        path = dir / "Taxloom.ini";
    }
    void TearDown() override { fs::remove_all(dir); }
    void writeRaw(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    std::string readRaw() {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir, path;
};

}  // namespace

TEST_F(IniFileTest, MissingFileReadsDefaultsAndIsCreatedByTheFirstWrite) {
    IniFile ini(path);
    EXPECT_EQ(ini.readInteger("General", "Build", 0), 0);
    EXPECT_FALSE(ini.readBool("General", "Archive", false));
    EXPECT_EQ(ini.readString("Data", "Company", "none"), "none");
    EXPECT_FALSE(ini.sectionExists("General"));
    EXPECT_FALSE(fs::exists(path));

    ini.writeInteger("General", "Build", 788);
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(readRaw(), "[General]\r\nBuild=788\r\n");
    // Readable and writable by the user alone.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(IniFileTest, ValuesWrittenByOneStartAreReadByTheNext) {
    {
        IniFile ini(path);
        ini.writeInteger("General", "Build", 788);
        ini.writeBool("General", "Archive", true);
        ini.writeString("Data", "Company", "Smith, Jones & O'Neil, LLC");
        ini.writeString("Data", "Email", "payroll@example.com");
        ini.writeString("Data", "Address/Suite", "100 Main St / Suite 5");
        ini.writeString("Data", "Blank", "");
        ini.writeInteger("Data", "Negative", -42);
        ini.writeBool("1099", "Combined Fed/State", false);
        ini.writeString("Data", "Name", "Peña Ñandú");
    }
    IniFile ini(path);
    EXPECT_EQ(ini.readInteger("General", "Build"), 788);
    EXPECT_TRUE(ini.readBool("General", "Archive", false));
    EXPECT_EQ(ini.readString("Data", "Company"), "Smith, Jones & O'Neil, LLC");  // commas kept
    EXPECT_EQ(ini.readString("Data", "Address/Suite"), "100 Main St / Suite 5");
    EXPECT_EQ(ini.readString("Data", "Blank", "default"), "");  // present but empty is not absent
    EXPECT_EQ(ini.readInteger("Data", "Negative"), -42);
    EXPECT_FALSE(ini.readBool("1099", "Combined Fed/State", true));
    EXPECT_EQ(ini.readString("Data", "Name"), "Peña Ñandú");
    EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"General", "Data", "1099"}));
}

TEST_F(IniFileTest, SectionsAndKeysIgnoreCaseAndValuesAreTrimmed) {
    writeRaw(
        "; written by hand\n[general]\n  BUILD =  788  \narchive=True\n\n[DATA]\nCompany = Acme, Inc. \n"
        "Ignored line\nPIN=\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readInteger("General", "Build"), 788);
    EXPECT_TRUE(ini.readBool("GENERAL", "Archive"));
    EXPECT_EQ(ini.readString("data", "company"), "Acme, Inc.");
    EXPECT_TRUE(ini.sectionExists("Data"));
    EXPECT_TRUE(ini.valueExists("data", "pin"));
    EXPECT_EQ(ini.readSection("Data"), (std::vector<std::string>{"Company", "PIN"}));

    // Writing through another spelling changes the one key, keeps the file's spelling.
    ini.writeString("DATA", "COMPANY", "Acme Two");
    IniFile again(path);
    EXPECT_EQ(again.readSection("Data"), (std::vector<std::string>{"Company", "PIN"}));
    EXPECT_EQ(again.readString("Data", "Company"), "Acme Two");
    // Comments and unknown lines survive a rewrite.
    std::string raw = readRaw();
    EXPECT_NE(raw.find("; written by hand\r\n"), std::string::npos);
    EXPECT_NE(raw.find("Ignored line\r\n"), std::string::npos);
}

TEST_F(IniFileTest, BooleansAndIntegersReadTheirCommonForms) {
    writeRaw("[B]\r\na=1\r\nb=0\r\nc=TRUE\r\nd=false\r\ne=-1\r\nf=maybe\r\ng=\r\nh=0x1F\r\ni=$10\r\nj=12abc\r\n");
    IniFile ini(path);
    EXPECT_TRUE(ini.readBool("B", "a", false));
    EXPECT_FALSE(ini.readBool("B", "b", true));
    EXPECT_TRUE(ini.readBool("B", "c", false));
    EXPECT_FALSE(ini.readBool("B", "d", true));
    EXPECT_TRUE(ini.readBool("B", "e", false));
    EXPECT_TRUE(ini.readBool("B", "f", true));  // unreadable: the default
    EXPECT_FALSE(ini.readBool("B", "f", false));
    EXPECT_TRUE(ini.readBool("B", "g", true));
    EXPECT_EQ(ini.readInteger("B", "h"), 31);
    EXPECT_EQ(ini.readInteger("B", "i"), 16);
    EXPECT_EQ(ini.readInteger("B", "j", 7), 7);
    EXPECT_EQ(ini.readInteger("B", "f", 7), 7);
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey) {
    IniFile ini(path);
    ini.writeString("Archive1", "CoName", "A");
    ini.writeString("Archive1", "TaxYear", "2021");
    ini.writeString("Archive2", "CoName", "B");
    ini.deleteKey("archive1", "taxyear");
    ini.eraseSection("ARCHIVE2");
    IniFile again(path);
    EXPECT_EQ(again.readSection("Archive1"), (std::vector<std::string>{"CoName"}));
    EXPECT_FALSE(again.sectionExists("Archive2"));
    EXPECT_TRUE(again.readSection("Archive2").empty());
}

TEST_F(IniFileTest, LegacyFilesInWindows1252AndBomAreRead) {
    writeRaw(
        "[Data]\r\nCompany=Pe\xF1"
        "a Caf\xE9\r\n");
    EXPECT_EQ(IniFile(path).readString("Data", "Company"), "Peña Café");
    writeRaw("\xEF\xBB\xBF[Data]\nCompany=Ok\n");
    EXPECT_EQ(IniFile(path).readString("Data", "Company"), "Ok");
}

TEST_F(IniFileTest, BadNamesAndValuesAreRefusedNotWritten) {
    IniFile ini(path);
    EXPECT_THROW(ini.writeString("Data", "a=b", "x"), std::invalid_argument);
    EXPECT_THROW(ini.writeString("Data", "", "x"), std::invalid_argument);
    EXPECT_THROW(ini.writeString("Da]ta", "k", "x"), std::invalid_argument);
    EXPECT_THROW(ini.writeString("Data", "k", "line\r\nBuild=1"), std::invalid_argument);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(IniFileTest, SavingReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    IniFile ini(path);
    ini.setAutoSave(false);
    ini.writeString("Data", "Company", "Acme");
    EXPECT_FALSE(fs::exists(path));  // waits for save()
    ini.save();
    EXPECT_EQ(IniFile(path).readString("Data", "Company"), "Acme");
    size_t files = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 1u);

    // A folder that is not there: the write fails loudly and leaves nothing.
    IniFile elsewhere(dir / "missing" / "Taxloom.ini");
    EXPECT_THROW(elsewhere.writeInteger("General", "Build", 788), IniError);
}

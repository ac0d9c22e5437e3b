#include "platform/shell/CodePage.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/shell/Utf8.h"

using namespace taxloom::shell;

TEST(CodePage, EveryWindows1252ByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::string utf8 = decodeWindows1252(all);
    EXPECT_TRUE(isValidUtf8(utf8));
    EXPECT_EQ(encodeWindows1252(utf8, "test"), all);
}

TEST(CodePage, TheTextsOfAFilingFileEncodeToTheirBytes) {
    EXPECT_EQ(encodeWindows1252("SMITH JOHN   123", "Name"), "SMITH JOHN   123");
    EXPECT_EQ(encodeWindows1252("Peña Café", "Name"),
              "Pe\xF1"
              "a Caf\xE9");
    EXPECT_EQ(encodeWindows1252("€ “q” – ™ Œ Ÿ", "Name"), "\x80 \x93q\x94 \x96 \x99 \x8C \x9F");
    EXPECT_EQ(encodeWindows1252("A\r\n", "Line"), "A\r\n");
    EXPECT_TRUE(fitsWindows1252("Peña"));
    EXPECT_FALSE(fitsWindows1252("Łódź"));
}

TEST(CodePage, ACharacterTheCodePageLacksFailsLoudlyNamingTheField) {
    struct Case {
        const char* text;
        char32_t cp;
    };
    for (auto c : {Case{"Łukasz", 0x0141}, Case{"漢字", 0x6F22}, Case{"a😀", 0x1F600}, Case{"x\u2212y", 0x2212}}) {
        try {
            encodeWindows1252(c.text, "Employee last name");
            FAIL() << "no error for " << c.text;
        } catch (const EncodeError& e) {
            EXPECT_EQ(e.field(), "Employee last name");
            EXPECT_EQ(e.codePoint(), c.cp);
            EXPECT_NE(std::string(e.what()).find("Employee last name"), std::string::npos);
        }
    }
    EXPECT_THROW(encodeWindows1252("bad \xFF byte", "City"), EncodeError);
}

TEST(CodePage, ImportedListsAreUtf8WhereValidElseWindows1252) {
    EXPECT_EQ(decodeImportedText("Pe\xC3\xB1"
                                 "a"),
              "Peña");
    EXPECT_EQ(decodeImportedText("\xEF\xBB\xBF"
                                 "Name,Amount"),
              "Name,Amount");
    EXPECT_EQ(decodeImportedText("Pe\xF1"
                                 "a \x93q\x94"),
              "Peña “q”");
    // One stray byte makes the whole list Windows-1252, as a list is written in one code page.
    EXPECT_EQ(decodeImportedText("Caf\xC3\xA9 \xE9"), "CafÃ© é");
}

TEST(Utf8, MalformedSequencesAreNotValid) {
    EXPECT_TRUE(isValidUtf8("abc \xE2\x82\xAC"));
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));      // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // surrogate
    EXPECT_FALSE(isValidUtf8("\xE2\x82"));      // cut short
    EXPECT_EQ(utf8ToUtf32("a\xFF"
                          "b"),
              (std::u32string{U'a', 0xFFFD, U'b'}));
    EXPECT_EQ(utf32ToUtf8(U"Ñ€😀"), "Ñ€😀");
}

// Plain ASCII is passed over several bytes at a time: a stray byte, a valid
// sequence or a cut one is judged the same wherever it stands in the run.
TEST(Utf8, EveryPlaceInALongAsciiTextIsChecked) {
    const std::string ascii(40, 'a');
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
        const std::string head = ascii.substr(0, at), tail = ascii.substr(at);
        EXPECT_FALSE(isValidUtf8(head + "\xE9" + tail)) << at;
        EXPECT_TRUE(isValidUtf8(head + "\xC3\xA9" + tail)) << at;
        EXPECT_FALSE(isValidUtf8(head + "\xE2\x82")) << at;
        EXPECT_TRUE(isValidUtf8(head + std::string(1, '\0') + tail)) << at;
    }
}

/*
 * Tests the reading of INI files: which lines count as sections and keys, how values are
 * converted, and what a lookup gives when nothing matches. Each test writes a small text to a
 * temporary directory, loads it through the constructor or Load, and then asks for keys by section
 * and name. The default passed to a lookup usually differs from the stored value, so the answer
 * also shows whether the key was found.
 */
#include <gtest/gtest.h>

#include "testutil.h"
#include "toolkit/debug4g.h"
#include "toolkit/inifile.h"

class IniFileTest : public testing::Test {
protected:
    TempDir dir;
    // Uses the same file name each time, so a test that needs two files writes the second one
    // itself. The returned string is a temporary, but it lives until the constructor or Load call
    // that uses its c_str() has finished.
    std::string Write(const std::string& text) {
        std::string path = dir / "TEST.INI";
        WriteText(path, text);
        return path;
    }
};

TEST_F(IniFileTest, SectionsAndKeysIgnoreCase) {
    IniFile ini(Write("[View]\r\nGamma=3\r\n").c_str());
    EXPECT_EQ(ini.GetKeyInt("view", "GAMMA", -1), 3);
    EXPECT_EQ(ini.GetKeyInt("View", "Missing", -1), -1);
    EXPECT_EQ(ini.GetKeyInt("Other", "Gamma", -1), -1);
}

TEST_F(IniFileTest, EmptyUntilLoadedAndEachLoadReplacesTheLast) {
    IniFile ini;
    EXPECT_EQ(ini.GetKeyInt("View", "Gamma", -1), -1);
    ini.Load(Write("[View]\nGamma=3\n").c_str());
    EXPECT_EQ(ini.GetKeyInt("View", "Gamma", -1), 3);
    std::string other = dir / "OTHER.INI";
    WriteText(other, "[Other]\nk=5\n");
    ini.Load(other.c_str());
    EXPECT_EQ(ini.GetKeyInt("View", "Gamma", -1), -1);
    EXPECT_EQ(ini.GetKeyInt("Other", "k", -1), 5);
    // A file that cannot be opened also replaces the old content, with nothing.
    ini.Load((dir / "MISSING.INI").c_str());
    EXPECT_EQ(ini.GetKeyInt("Other", "k", -1), -1);
}

// Numbers follow the C prefixes: 0x10 is 16 and 010 is octal 8. Conversion stops at the first
// character that does not fit, so "-7 ; comment" gives -7. A key with no usable number gives 0 and
// not the default 42, because the key exists; too large a number stops at INT32_MAX.
TEST_F(IniFileTest, IntegerValues) {
    IniFile ini(Write("[N]\n"
                      "a = 3\n"
                      "b=0x10\n"
                      "c=010\n"
                      "d=\n"
                      "e=abc\n"
                      "f=-7 ; comment\n"
                      "g=99999999999\n")
                    .c_str());
    struct {
        const char* key;
        int32_t value;
    } cases[] = {{"a", 3}, {"b", 16}, {"c", 8}, {"d", 0}, {"e", 0}, {"f", -7}, {"g", INT32_MAX}};
    for (auto& c : cases) EXPECT_EQ(ini.GetKeyInt("N", c.key, 42), c.value) << c.key;
}

// Spaces before the value are dropped, but a semicolon inside it starts no comment.
TEST_F(IniFileTest, StringValuesKeepTrailingText) {
    IniFile ini(Write("[S]\n  name =  hello world ; not a comment\n").c_str());
    EXPECT_STREQ(ini.GetKeyString("S", "name", "x"), "hello world ; not a comment");
    EXPECT_STREQ(ini.GetKeyString("S", "none", "dflt"), "dflt");
}

// Spaces before the bracket are allowed, text after it is not: "[Tail] ; c" opens no section, so
// Tail gives the default.
TEST_F(IniFileTest, HeadersMustMatchTheWholeLine) {
    IniFile ini(Write("   [Lead]\nk=1\n[Tail] ; c\nk=2\n").c_str());
    EXPECT_EQ(ini.GetKeyInt("Lead", "k", 0), 1);
    EXPECT_EQ(ini.GetKeyInt("Tail", "k", 0), 0);
}

// A null section name stands for the keys above the first header. They end there, so neither part
// sees the keys of the other.
TEST_F(IniFileTest, UnnamedSectionAndSectionEnd) {
    IniFile ini(Write("top=5\n\n; remark\n[A]\ninner=6\n[B]\n").c_str());
    EXPECT_EQ(ini.GetKeyInt(nullptr, "top", 0), 5);
    EXPECT_EQ(ini.GetKeyInt(nullptr, "inner", 0), 0);
    EXPECT_EQ(ini.GetKeyInt("A", "inner", 0), 6);
    EXPECT_EQ(ini.GetKeyInt("A", "top", 0), 0);
}

// The search stops with the first section of that name, so b in the second is not found.
TEST_F(IniFileTest, OnlyTheFirstOfTwoSectionsIsSearched) {
    IniFile ini(Write("[X]\na=1\n[X]\nb=2\na=3\n").c_str());
    EXPECT_EQ(ini.GetKeyInt("X", "a", 0), 1);
    EXPECT_EQ(ini.GetKeyInt("X", "b", 0), 0);
}

TEST_F(IniFileTest, BadLinesAreReportedAndIgnored) {
    std::string log = dir / "debug.log";
    setenv("DEBUG", log.c_str(), 1);
    // The log settings are global and may stem from an earlier test. They are reset before the
    // load, so that its messages go to the file now named in DEBUG.
    debugInitialized = 0;
    debugMode = DEBUG_NONE;
    IniFile ini(Write("[Ok]\n=novalue\nnoequals\n[Open\nk=1\n").c_str());
    unsetenv("DEBUG");
    EXPECT_EQ(ReadText(log),
              "Error in INI file: \"=novalue\"\r\n"
              "Error in INI file: \"noequals\"\r\n"
              "Error in INI section header: \"[Open\"\r\n");
    // The broken header opens no section, so k still belongs to Ok.
    EXPECT_EQ(ini.GetKeyInt("Ok", "k", 0), 1);
}

TEST_F(IniFileTest, MissingFileGivesDefaults) {
    IniFile ini((dir / "NONE.INI").c_str());
    EXPECT_EQ(ini.GetKeyInt("View", "Gamma", 4), 4);
    EXPECT_STREQ(ini.GetKeyString(nullptr, "x", "d"), "d");
}

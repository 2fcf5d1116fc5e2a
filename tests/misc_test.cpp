/*
 * Exercises the extension helpers, the file load and save helpers, the CRC routine and the DPMI
 * memory report. The file tests each work in a TempDir of their own and judge the helpers by their
 * results, by what is on disk afterwards and by the names left in the directory. The CRC is held
 * against fixed values and then against a slow bitwise loop. The DPMI test passes its input
 * through environment variables and two debug globals, which have to be set before the call.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "pc/dos.h"
#include "testutil.h"
#include "toolkit/crc32.h"
#include "toolkit/debug4g.h"
#include "toolkit/misc.h"

// AddExtension leaves a path alone when it already has an extension, while ChangeExtension
// replaces it, or appends one when there is none.
TEST(ExtensionTest, AddAndChange) {
    struct {
        const char* path;
        const char* ext;
        bool change;
        const char* expected;
    } cases[] = {
        {"FILE.SEQ", ".BAK", false, "FILE.SEQ"},
        {"FILE.SEQ", ".BAK", true, "FILE.BAK"},
        {"FILE", ".SEQ", false, "FILE.SEQ"},
        {"FILE", ".ZFA", true, "FILE.ZFA"},
        {"SUB\\DIR\\A.B", ".ZFA", true, "SUB\\DIR\\A.ZFA"},
        {"sub/a", ".clu", false, "sub/a.clu"},
        // the same extension in another case is the same name
        {"walk.zfa", ".ZFA", true, "walk.zfa"},
        {"level1.Map", ".MAP", true, "level1.Map"},
        {"walk.zfa", ".BAK", true, "walk.BAK"},
    };
    for (auto& c : cases) {
        // Both helpers edit the path in place and may lengthen it, as "FILE" grows to "FILE.SEQ",
        // so the literal is copied into a roomy writable buffer.
        char path[kMaxPath];
        strcpy(path, c.path);
        if (c.change)
            ChangeExtension(path, c.ext);
        else
            AddExtension(path, c.ext);
        EXPECT_STREQ(path, c.expected) << c.path << " " << c.ext;
    }
}

TEST(FileHelpersTest, SaveLoadAndShortReads) {
    TempDir dir;
    std::string name = dir / "DATA.BIN";
    const char data[] = "0123456789";
    // The length 10 leaves out the literal's terminating zero, which is why asking for 11 bytes
    // below must fail.
    ASSERT_TRUE(FileSave(name.c_str(), data, 10));
    char back[16] = {};
    EXPECT_TRUE(FileLoad(name.c_str(), back, 10));
    EXPECT_EQ(memcmp(back, data, 10), 0);
    EXPECT_TRUE(FileLoad(name.c_str(), back, 4));    // a longer file still counts
    EXPECT_FALSE(FileLoad(name.c_str(), back, 11));  // a shorter one does not
    EXPECT_FALSE(FileLoad((dir / "MISSING").c_str(), back, 1));
    EXPECT_FALSE(FileSave((dir / "no/such/dir/x").c_str(), data, 1));

    int h = dosOpen(name.c_str(), O_RDONLY);
    ASSERT_NE(h, -1);
    // Reads advance the handle: the first takes 6 of the 10 bytes, so a second request for 6 comes
    // up short and reports failure.
    EXPECT_TRUE(FileRead(h, back, 6));
    EXPECT_FALSE(FileRead(h, back, 6));  // only 4 left
    dosClose(h);
}

TEST(FileHelpersTest, SaveReplacingSwapsInTheWholeFile) {
    TempDir dir;
    std::string name = dir / "ARCHIVE.RFF";
    WriteText(name, "old contents");
    // The name is given in another case than the one on disk. The save must land in the existing
    // entry, leaving neither a second spelling nor a temporary file.
    ASSERT_TRUE(FileSaveReplacing((dir / "archive.rff").c_str(), "new", 3));
    EXPECT_EQ(ReadText(name), "new");  // the file as it stands on disk
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"ARCHIVE.RFF"});
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    // The umask can only be read by setting it, so it is zeroed and put straight back. A mask of
    // 022 gives an expected mode of 0644.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    EXPECT_FALSE(FileSaveReplacing((dir / "none/x.rff").c_str(), "x", 1));
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"ARCHIVE.RFF"});
}

TEST(FileHelpersTest, SaveReplacingKeepsTheBackupAndTheMode) {
    TempDir dir;
    std::string name = dir / "WALK.ZFA";
    WriteText(name, "first");
    ASSERT_EQ(chmod(name.c_str(), 0640), 0);
    ASSERT_TRUE(FileSaveReplacing(name.c_str(), "second", 6, ".BAK"));
    // The second save moves "second" over the backup that held "first", so one generation is kept.
    ASSERT_TRUE(FileSaveReplacing(name.c_str(), "third", 5, ".BAK"));
    EXPECT_EQ(ReadText(name), "third");
    EXPECT_EQ(ReadText(dir / "WALK.BAK"), "second");
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A backup that cannot be replaced stops the save before the file is touched.
    TempDir other;
    std::string kept = other / "RUN.SEQ";
    WriteText(kept, "original");
    // A directory occupies the backup's name, and a file cannot replace a directory.
    ASSERT_EQ(mkdir((other / "RUN.BAK").c_str(), 0755), 0);
    EXPECT_FALSE(FileSaveReplacing(kept.c_str(), "new", 3, ".BAK"));
    EXPECT_EQ(ReadText(kept), "original");
    EXPECT_EQ(ListDir(other.path()), (std::vector<std::string>{"RUN.BAK", "RUN.SEQ"}));

    // Without an old file there is nothing to keep.
    ASSERT_TRUE(FileSaveReplacing((other / "NEW.ZFA").c_str(), "n", 1, ".BAK"));
    EXPECT_FALSE(FileExists(other / "NEW.BAK"));
}

TEST(Crc32Test, KnownValues) {
    EXPECT_EQ(_CRC32("123456789", 9), 0xCBF43926u);
    // With no data the start value 0xFFFFFFFF is simply inverted at the end, which gives 0.
    EXPECT_EQ(_CRC32("", 0), 0u);
    EXPECT_EQ(_CRC32("a", 1), 0xE8B7BE43u);
    EXPECT_EQ(_CRC32("a", -1), 0u);  // a negative length is no data
}

// The CRC of IEEE 802.3 one bit at a time, against the fast routine at every
// length and alignment up to a few words.
TEST(Crc32Test, MatchesTheBitwiseDefinition) {
    uint8_t data[300];
    for (size_t i = 0; i < sizeof data; i++) data[i] = uint8_t(i * 131 + (i >> 3) * 17);
    // Starts 0 to 7 cover each alignment within an 8-byte word. Lengths run one by one to 8, then
    // widen to 10, 12, 14, 16, 19 and so on.
    for (int32_t start = 0; start < 8; start++)
        for (int32_t length = 0; start + length <= int32_t(sizeof data); length += 1 + length / 8) {
            uint32_t crc = 0xFFFFFFFFu;
            for (int32_t i = 0; i < length; i++) {
                crc ^= data[start + i];
                // The low bit leaves first, and the polynomial is folded in whenever that bit is
                // 1.
                for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (crc & 1 ? 0xEDB88320u : 0);
            }
            EXPECT_EQ(_CRC32(data + start, length), ~crc) << start << " " << length;
        }
}

TEST(DpmiTest, HeapSizeFromTheMemoryReport) {
    TempDir dir;
    std::string log = dir / "d.log";
    setenv("DEBUG", log.c_str(), 1);
    setenv("TORVE_DPMI_MEMORY", "8388608", 1);
    // An earlier use of the debug log in this process could have left these set, so both go back
    // to their initial state before the call.
    debugInitialized = 0;
    debugMode = DEBUG_NONE;
    uint32_t size = dpmiDetermineMaxRealAlloc();
    unsetenv("DEBUG");
    unsetenv("TORVE_DPMI_MEMORY");
    EXPECT_EQ(size % 4096, 0u);
    EXPECT_GT(size, 0u);
    EXPECT_LE(size, 8388608u);
    std::string text = ReadText(log);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("DPMI Memory report:\r\n  Largest Block Avail:\t8388608\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("  Page File Pages:\t"), std::string::npos);
    // The logged page count times 4096 must equal the size returned.
    EXPECT_NE(text.find("  Max Lockable Pages:\t" + std::to_string(size / 4096) + "\r\n"),
              std::string::npos);
}

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "pc/dos.h"
#include "testutil.h"
#include "toolkit/crc32.h"
#include "toolkit/debug4g.h"
#include "toolkit/misc.h"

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
    ASSERT_TRUE(FileSaveReplacing(name.c_str(), data, 10));
    char back[16] = {};
    EXPECT_TRUE(FileLoad(name.c_str(), back, 10));
    EXPECT_EQ(memcmp(back, data, 10), 0);
    EXPECT_TRUE(FileLoad(name.c_str(), back, 4));    // a longer file still counts
    EXPECT_FALSE(FileLoad(name.c_str(), back, 11));  // a shorter one does not
    EXPECT_FALSE(FileLoad((dir / "MISSING").c_str(), back, 1));
    EXPECT_FALSE(FileSaveReplacing((dir / "no/such/dir/x").c_str(), data, 1));

    int h = dosOpen(name.c_str(), O_RDONLY);
    ASSERT_NE(h, -1);
    EXPECT_TRUE(FileRead(h, back, 6));
    EXPECT_FALSE(FileRead(h, back, 6));  // only 4 left
    dosClose(h);
}

TEST(FileHelpersTest, SaveReplacingSwapsInTheWholeFile) {
    TempDir dir;
    std::string name = dir / "ARCHIVE.RFF";
    WriteText(name, "old contents");
    ASSERT_TRUE(FileSaveReplacing((dir / "archive.rff").c_str(), "new", 3));
    EXPECT_EQ(ReadText(name), "new");  // the file as it stands on disk
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"ARCHIVE.RFF"});
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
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
    EXPECT_EQ(_CRC32("", 0), 0u);
    EXPECT_EQ(_CRC32("a", 1), 0xE8B7BE43u);
    EXPECT_EQ(_CRC32("a", -1), 0u);  // a negative length is no data
}

// The CRC of IEEE 802.3 one bit at a time, against the fast routine at every
// length and alignment up to a few words.
TEST(Crc32Test, MatchesTheBitwiseDefinition) {
    uint8_t data[300];
    for (size_t i = 0; i < sizeof data; i++) data[i] = uint8_t(i * 131 + (i >> 3) * 17);
    for (int32_t start = 0; start < 8; start++)
        for (int32_t length = 0; start + length <= int32_t(sizeof data); length += 1 + length / 8) {
            uint32_t crc = 0xFFFFFFFFu;
            for (int32_t i = 0; i < length; i++) {
                crc ^= data[start + i];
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
    debugInitialized = 0;
    debugMode = DEBUG_NONE;
    uint32_t size = dpmiDetermineMaxRealAlloc();
    unsetenv("DEBUG");
    unsetenv("TORVE_DPMI_MEMORY");
    EXPECT_EQ(size % 4096, 0u);
    EXPECT_GT(size, 0u);
    EXPECT_LE(size, 8388608u);
    std::string text = ReadText(log);
    EXPECT_EQ(text.rfind("DPMI Memory report:\r\n  Largest Block Avail:\t8388608\r\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("  Page File Pages:\t"), std::string::npos);
    EXPECT_NE(text.find("  Max Lockable Pages:\t" + std::to_string(size / 4096) + "\r\n"),
              std::string::npos);
}

// Reads `path` through the DOS layer, so that it counts as one of the inputs.
static void OpenForReading(const std::string& path) {
    int h = dosOpen(path.c_str(), O_RDONLY | O_BINARY);
    ASSERT_NE(h, -1) << path;
    dosClose(h);
}

// An output that is one of the inputs is refused, the input untouched; a
// rewrite that keeps a backup is not an output of that kind.
TEST(FileHelpersTest, SaveReplacingRefusesTheInputs) {
    TempDir dir;
    WriteText(dir / "WALK.ZFA", "animation");
    WriteText(dir / "TWIN.ZFA", "upper");
    WriteText(dir / "twin.zfa", "lower");
    std::filesystem::create_directory(dir / "other");
    std::filesystem::create_symlink("../WALK.ZFA", dir / "other/link.png");
    OpenForReading(dir / "WALK.ZFA");
    OpenForReading(dir / "twin.zfa");
    struct {
        std::string name;
        bool refused;
    } cases[] = {
        {dir / "WALK.ZFA", true},        {dir / "walk.zfa", true},  // found without regard to case
        {dir / "other/link.png", true},                             // a link to it
        {dir / "TWIN.ZFA", true},         // a file of its own, but the name of an input to DOS
        {dir / "other/WALK.ZFA", false},  // the same name elsewhere
        {dir / "WALK.PNG", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        REPLACE_RESULT result = RR_OK;
        errno = 0;
        EXPECT_EQ(FileSaveReplacing(c.name.c_str(), "picture", 7, nullptr, &result), !c.refused);
        EXPECT_EQ(result, c.refused ? RR_INPUT : RR_OK);
        if (c.refused) {
            EXPECT_EQ(errno, EBUSY);
        }
    }
    EXPECT_EQ(ReadText(dir / "WALK.ZFA"), "animation");
    EXPECT_EQ(ReadText(dir / "TWIN.ZFA"), "upper");
    EXPECT_EQ(ReadText(dir / "twin.zfa"), "lower");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "other/link.png"));

    // A rewrite with a backup goes through, and the new file is an input still.
    ASSERT_TRUE(FileSaveReplacing((dir / "WALK.ZFA").c_str(), "saved", 5, ".BAK"));
    EXPECT_EQ(ReadText(dir / "WALK.ZFA"), "saved");
    EXPECT_EQ(ReadText(dir / "WALK.BAK"), "animation");
    REPLACE_RESULT result = RR_OK;
    EXPECT_FALSE(FileSaveReplacing((dir / "WALK.ZFA").c_str(), "picture", 7, nullptr, &result));
    EXPECT_EQ(result, RR_INPUT);
    EXPECT_EQ(ReadText(dir / "WALK.ZFA"), "saved");
}

// A file deleted after it was read frees its inode; a file made later under
// the same number is not an input.
TEST(FileHelpersTest, SaveReplacingTellsANewFileFromADeletedInput) {
    TempDir dir;
    WriteText(dir / "GONE.DAT", "read");
    OpenForReading(dir / "GONE.DAT");
    struct stat gone;
    ASSERT_EQ(stat((dir / "GONE.DAT").c_str(), &gone), 0);
    std::filesystem::remove(dir / "GONE.DAT");
    // Files until one gets the number again (file systems give freed ones soon).
    for (int i = 0; i < 64; i++) {
        const std::string name = dir / ("N" + std::to_string(i) + ".DAT");
        WriteText(name, "new");
        struct stat st;
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        if (st.st_ino != gone.st_ino) continue;
        struct statx sx;
        if (statx(AT_FDCWD, name.c_str(), 0, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
            GTEST_SKIP() << "the file system keeps no birth times";
        EXPECT_TRUE(FileSaveReplacing(name.c_str(), "out", 3));
        EXPECT_EQ(ReadText(name), "out");
        return;
    }
    GTEST_SKIP() << "no inode number given again";
}

TEST(FileHelpersTest, SaveReplacingFollowsLinksAndRefusesFolders) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    WriteText(dir / "real/DATA.ZFA", "old");
    std::filesystem::create_symlink("real/DATA.ZFA", dir / "DATA.ZFA");
    std::filesystem::create_symlink("DATA.ZFA", dir / "CHAIN.ZFA");
    std::filesystem::create_symlink("real/NEW.ZFA", dir / "DANGLING.ZFA");
    std::filesystem::create_symlink("LOOP.ZFA", dir / "LOOP.ZFA");
    ASSERT_TRUE(FileSaveReplacing((dir / "CHAIN.ZFA").c_str(), "new", 3, ".BAK"));
    EXPECT_EQ(ReadText(dir / "real/DATA.ZFA"), "new");
    EXPECT_EQ(ReadText(dir / "real/DATA.BAK"), "old");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "DATA.ZFA"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "CHAIN.ZFA"));
    // A link to nothing yet makes the file it names.
    ASSERT_TRUE(FileSaveReplacing((dir / "DANGLING.ZFA").c_str(), "made", 4, ".BAK"));
    EXPECT_EQ(ReadText(dir / "real/NEW.ZFA"), "made");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "DANGLING.ZFA"));
    REPLACE_RESULT result = RR_OK;
    EXPECT_FALSE(FileSaveReplacing((dir / "LOOP.ZFA").c_str(), "x", 1, nullptr, &result));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(result, RR_CREATE);

    // A folder in the file's place, with a backup asked for and without.
    std::filesystem::create_directories(dir / "KEEP.ZFA/IN");
    for (const char* backupExt : {".BAK", static_cast<const char*>(nullptr)}) {
        errno = 0;
        EXPECT_FALSE(FileSaveReplacing((dir / "KEEP.ZFA").c_str(), "x", 1, backupExt, &result));
        EXPECT_EQ(errno, EISDIR);
        EXPECT_EQ(result, RR_CREATE);
        EXPECT_TRUE(std::filesystem::is_directory(dir / "KEEP.ZFA/IN"));
        EXPECT_FALSE(FileExists(dir / "KEEP.BAK"));
    }
    EXPECT_EQ(ListDir(dir.path()),
              (std::vector<std::string>{"CHAIN.ZFA", "DANGLING.ZFA", "DATA.ZFA", "KEEP.ZFA",
                                        "LOOP.ZFA", "real"}));
}

// The bytes already on disk: the file and its backup stay as they are.
TEST(FileHelpersTest, SaveReplacingTheSameBytesChangesNothing) {
    TempDir dir;
    const std::string name = dir / "WALK.ZFA", backup = dir / "WALK.BAK";
    WriteText(name, "first");
    struct {
        const char* bytes;
        bool replaced;
        const char* backup;
    } saves[] = {
        {"second", true, "first"},    {"second", false, "first"},  // the same bytes
        {"secoNd", true, "second"},                                // the same size, other bytes
        {"secoNd!", true, "secoNd"},                               // a longer file
        {"secoNd!", false, "secoNd"},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.bytes);
        struct stat file, kept, now;
        ASSERT_EQ(stat(name.c_str(), &file), 0);
        const bool hadBackup = stat(backup.c_str(), &kept) == 0;
        ASSERT_TRUE(
            FileSaveReplacing(name.c_str(), save.bytes, int32_t(std::strlen(save.bytes)), ".BAK"));
        EXPECT_EQ(ReadText(name), save.bytes);
        EXPECT_EQ(ReadText(backup), save.backup);
        ASSERT_EQ(stat(name.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino != file.st_ino, save.replaced);
        ASSERT_EQ(stat(backup.c_str(), &now), 0);
        if (hadBackup) {
            EXPECT_EQ(now.st_ino != kept.st_ino, save.replaced);
        }
    }
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"WALK.BAK", "WALK.ZFA"}));
}

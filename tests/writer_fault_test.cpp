// Every program that rewrites a file, run with its file operations failing
// at each step of the rewrite (through a preloaded shim): the file keeps its
// name and bytes, and no temporary file is left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "editordata.h"
#include "testutil.h"
#include "zfawriter.h"

namespace {

// The steps of a rewrite that can fail.
enum Step { kCreate, kWrite, kBackup, kRename, kSteps };

struct Program {
    const char* name;
    std::string path;
    std::function<void(const TempDir&)> setup;  // the inputs, and the file the run replaces
    std::vector<std::string> args;
    std::string target;            // the file replaced
    std::string backup;            // its backup, empty for none
    std::string messages[kSteps];  // what the program says when a step fails
    std::string backupBlocked;     // what it says when the backup is a folder
    std::map<std::string, std::string> env = {};
};

void PrintTo(const Program& p, std::ostream* os) {
    *os << p.name;
}

// A repeatable pattern that wraps at 256: seed 3 gives 3, 10, 17 and so on.
Bytes Filled(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = uint8_t(seed + i * 7);
    return b;
}

// A 16-byte header (signature, version, frame count and eight zero bytes) followed by 4 bytes per
// frame, so 20 frames make 96 bytes. The product is computed as an int, which holds it for up to
// 127 frames.
Bytes SeqVersion1(int frames) {
    Bytes b = {'S', 'E', 'Q', 0x1A};
    Put16(b, 0x0100);
    Put16(b, uint16_t(frames));
    for (int i = 0; i < 8; i++) Put8(b, 0);
    for (int i = 0; i < frames; i++) Put32(b, uint32_t(0x01020304 * (i + 1)));
    return b;
}

// The smallest version 4 map: an empty power-of-two table entry, one-byte
// dropped blocks, no sectors, walls or sprites.
Bytes Map4() {
    // The file comes to 49 bytes: 4 of signature, 2 of version, 39 of header and 4 after it.
    Bytes b = {'T', 'R', 'V', 0x1A};
    Put16(b, 0x0400);
    Bytes header(39, 0);
    header[0] = 0x11;
    b.insert(b.end(), header.begin(), header.end());
    for (uint8_t v : {0xAA, 0xBB, 0x12, 0x34}) Put8(b, v);
    return b;
}

// Only a header: version 1, no tiles, first tile 0 and last tile -1. A last tile one below the
// first makes the range empty.
Bytes EmptyArt() {
    Bytes b;
    for (uint32_t v : {1u, 0u, 0u, 0xFFFFFFFFu}) Put32(b, v);
    return b;
}

const Program kPrograms[] = {
    {"patchseq",
     PATCHSEQ_PATH,
     [](const TempDir& d) {
         WriteBytes(d / "A.SEQ", SeqVersion1(20));
         WriteText(d / "A.BAK", "older backup");
     },
     {"A.SEQ"},
     "A.SEQ",
     "A.BAK",
     {"Error creating temporary file", "Error writing temporary file",
      "Error renaming file to backup", "Error renaming temporary file"},
     "Error renaming file to backup"},
    {"mapup5",
     MAPUP5_PATH,
     [](const TempDir& d) {
         // No A.MA4 is made here, unlike the older backups of patchseq and zfaedit: mapup5 refuses
         // to run over an existing one.
         WriteBytes(d / "TILES000.ART", EmptyArt());
         WriteBytes(d / "A.MAP", Map4());
     },
     {"A.MAP"},
     "A.MAP",
     "A.MA4",
     {"Error opening MAP file", "Error writing MAP file", "Error renaming MAP file",
      "Error renaming MAP file"},
     "A.MA4 already exists"},
    {"lutgen",
     LUTGEN_PATH,
     [](const TempDir& d) {
         WriteBytes(d / "GAME.PAL", Filled(768, 3));
         WriteText(d / "LUTGEN.INI", "GamePal=GAME.PAL\n");
         WriteText(d / "OUT.TLU", "older table");
     },
     {"OUT", "-t", "50"},
     "OUT.TLU",
     "",
     {"Error writing OUT.TLU", "Error writing OUT.TLU", "", "Error writing OUT.TLU"},
     ""},
    {"arttool",
     ARTTOOL_PATH,
     [](const TempDir& d) { WriteText(d / "OUT.ART", "older art"); },
     {"create", "OUT.ART", "0", "--empty"},
     "OUT.ART",
     "",
     {"Cannot write OUT.ART", "Cannot write OUT.ART", "", "Cannot write OUT.ART"},
     ""},
    {"rfftool",
     RFFTOOL_PATH,
     [](const TempDir& d) {
         WriteText(d / "OUT.RFF", "older archive");
         WriteText(d / "X.DAT", "data");
     },
     {"create", "OUT.RFF", "X.DAT"},
     "OUT.RFF",
     "",
     {"Cannot write OUT.RFF", "Cannot write OUT.RFF", "", "Cannot write OUT.RFF"},
     ""},
    {"zfaedit",
     ZFAEDIT_PATH,
     [](const TempDir& d) {
         // Saving writes version 2.0, so a file marked 0x0205 changes even if its frames do not.
         WriteBytes(d / "A.ZFA", MakeZfaV2(3, 0x0205));
         WriteText(d / "A.BAK", "older backup");
     },
     {"-c", "A.ZFA"},
     "A.ZFA",
     "A.BAK",
     {"Error creating ZFA file", "Error writing ZFA file", "Error creating ZFA backup file",
      "Error creating ZFA file"},
     "Error creating ZFA backup file"},
    {"capture",
     ZFAEDIT_PATH,
     [](const TempDir& d) {
         ASSERT_TRUE(WriteEditorData(d.path(), MAKEGUI_PATH));
         WriteText(d / "INPUT.TXT", "wait 2\ncapture SHOT.PNG\ntap Esc\n");
         WriteText(d / "SHOT.PNG", "older picture");
     },
     {},
     "SHOT.PNG",
     "",
     {"cannot save the frame as \"SHOT.PNG\"", "cannot save the frame as \"SHOT.PNG\"", "",
      "cannot save the frame as \"SHOT.PNG\""},
     "",
     {{"TORVE_DISPLAY", "null"}, {"TORVE_SCRIPT", "INPUT.TXT"}}},
};

// Runs the program with the faults; `as` is a command that runs it in turn
// (given the program and its arguments), as another user.
RunResult RunWithFaults(const Program& p, const TempDir& dir, const std::string& faults,
                        const std::string& log = "", std::vector<std::string> as = {}) {
    std::map<std::string, std::string> env = p.env;
    env.insert({{"LD_PRELOAD", FAULTSHIM_PATH},
                {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                {"TORVE_FAULT", faults},
                {"TORVE_FAULT_LOG", log}});
    if (as.empty()) return RunProgram(p.path, p.args, dir.path(), env);
    const std::string program = as.front();
    as.erase(as.begin());
    as.push_back(p.path);
    as.insert(as.end(), p.args.begin(), p.args.end());
    return RunProgram(program, as, dir.path(), env);
}

// The ways a program can put the new file in place: names swapped, or the
// backup made by a link, or by a copy where links are refused.
const char* const kPlacings[] = {"", "noexchange", "noexchange,nolink"};

// The lines of a text file.
std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadText(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A temporary file of the writer: hidden, named after the file it stands in for.
bool IsTemporaryOf(const std::string& name, const std::string& file) {
    static const std::regex pattern(R"(\.(.+)\.[A-Za-z0-9]{6}\.tmp)");
    std::smatch m;
    return std::regex_match(name, m, pattern) && m[1] == file;
}

// Takes a snapshot of the folder by name. A subfolder gets empty bytes, so it is compared by its
// presence alone.
std::map<std::string, Bytes> Files(const TempDir& dir) {
    std::map<std::string, Bytes> files;
    for (const std::string& name : ListDir(dir.path()))
        files[name] =
            std::filesystem::is_regular_file(dir / name) ? ReadBytes(dir / name) : Bytes{};
    return files;
}

struct Fault {
    std::string name;
    std::string faults;  // for the shim
    Step step;
    bool blockBackup = false;  // a folder stands in the backup's place
    bool readOnlyFolder = false;
};

class WriterFault : public testing::TestWithParam<Program> {
protected:
    // Bytes of the file a clean run writes.
    size_t OutputSize(const Program& p) {
        // The clean run has a folder of its own, so it leaves no trace in the one where the
        // failures are tried.
        TempDir dir;
        p.setup(dir);
        RunResult r = RunWithFaults(p, dir, "");
        EXPECT_EQ(r.status, 0) << r.out;
        return ReadBytes(dir / p.target).size();
    }

    // The number after write: is how many bytes get through before writing fails. An output of 100
    // bytes is therefore cut at 0, 1, 50 and 99, which is why the size is measured first. A failed
    // close counts as a write error. Root may write to a read-only folder, so for root the shim
    // has to refuse the creation; other users are stopped by the folder's mode.
    std::vector<Fault> Faults(const Program& p) {
        size_t size = OutputSize(p);
        std::vector<Fault> faults = {
            {"NoSpace", "write:0", kWrite},
            {"ShortFirstWrite", "write:1", kWrite},
            {"ShortWriteHalfway", "write:" + std::to_string(size / 2), kWrite},
            {"LastByteMissing", "write:" + std::to_string(size - 1), kWrite},
            {"FailedClose", "close", kWrite},
            {"FailedRename", "rename", kRename},
            {"ReadOnlyFolder", geteuid() == 0 ? "create" : "", kCreate, false, true},
        };
        if (!p.backup.empty()) {
            // The names were swapped; the old file cannot become the backup.
            faults.push_back({"FailedBackupAfterTheSwap", "rename:2", kBackup});
            // The shim does nothing here. The folder standing in the backup's place causes the
            // failure by itself.
            faults.push_back({"BackupCannotBeReplaced", "", kBackup, true});
            // Where names cannot be swapped: the old file cannot move, or
            // it moved and the new one cannot take its name.
            faults.push_back({"NoSwapFailedBackup", "noexchange,rename:1", kBackup});
            // The same count means another step than above. Without a swap, the first rename moves
            // the old file to the backup and the second puts the new one in place, so the message
            // is that of kRename.
            faults.push_back({"NoSwapFailedRenameIntoPlace", "noexchange,rename:2", kRename});
        }
        return faults;
    }
};

INSTANTIATE_TEST_SUITE_P(Programs, WriterFault, testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(WriterFault, FailureLeavesTheFileAndNoTemporary) {
    const Program& p = GetParam();
    for (const Fault& f : Faults(p)) {
        SCOPED_TRACE(f.name);
        TempDir work;
        p.setup(work);
        // The older backup, if there is one, gives way to a folder. The entry inside keeps that
        // folder from being empty, so neither a rename over it nor a plain rmdir can get rid of
        // it.
        if (f.blockBackup) {
            std::filesystem::remove(work / p.backup);
            std::filesystem::create_directories(work / (p.backup + "/KEEP"));
        }
        std::map<std::string, Bytes> before = Files(work);
        struct stat old;
        // A mode unlike the usual 0644 of a new file, so a fresh copy under the old name would
        // show. The stat has to come after it to record this mode.
        ASSERT_EQ(chmod((work / p.target).c_str(), 0640), 0);
        ASSERT_EQ(stat((work / p.target).c_str(), &old), 0);
        if (f.readOnlyFolder) {
            // Comes last, since nothing can be created in the folder from here on.
            ASSERT_EQ(chmod(work.path().c_str(), 0555), 0);
        }

        RunResult r = RunWithFaults(p, work, f.faults);
        // Done before any check that could leave the test, because the temporary folder cannot be
        // emptied while it is read-only.
        chmod(work.path().c_str(), 0755);

        EXPECT_EQ(r.status, 1) << r.out;
        const std::string& message = f.blockBackup ? p.backupBlocked : p.messages[f.step];
        EXPECT_THAT(r.out + r.err, testing::HasSubstr(message));
        EXPECT_EQ(ReadBytes(work / p.target), before[p.target]);
        struct stat now;
        ASSERT_EQ(stat((work / p.target).c_str(), &now), 0);
        // The same inode proves that the original file still has its name; equal bytes alone could
        // come from a rewritten copy.
        EXPECT_EQ(now.st_ino, old.st_ino);
        EXPECT_EQ(now.st_mode, old.st_mode);
        // Nothing new beside it; the backup holds the older backup or the file.
        std::map<std::string, Bytes> after = Files(work);
        for (const auto& [name, bytes] : after) {
            if (name == p.backup && !f.blockBackup) {
                EXPECT_THAT(bytes, testing::AnyOf(before[name], before[p.target])) << name;
                continue;
            }
            // The name must be looked up with count first: before[name] would add a missing name
            // with empty bytes, and an empty leftover would then pass.
            ASSERT_TRUE(before.count(name)) << "left behind: " << name;
            EXPECT_EQ(bytes, before[name]) << name;
        }
    }
}

TEST_P(WriterFault, CleanRunKeepsTheOldFileAsBackup) {
    const Program& p = GetParam();
    for (const char* faults : {"", "noexchange"}) {
        SCOPED_TRACE(faults);
        TempDir work;
        p.setup(work);
        Bytes original = ReadBytes(work / p.target);
        struct stat old;
        ASSERT_EQ(stat((work / p.target).c_str(), &old), 0);
        RunResult r = RunWithFaults(p, work, faults);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(ReadBytes(work / p.target), original);
        if (!p.backup.empty()) {
            struct stat backup;
            ASSERT_EQ(stat((work / p.backup).c_str(), &backup), 0);
            EXPECT_EQ(backup.st_ino, old.st_ino);  // the old file itself
            EXPECT_EQ(ReadBytes(work / p.backup), original);
        }
        for (const std::string& name : ListDir(work.path())) {
            EXPECT_THAT(name, testing::Not(testing::EndsWith(".TMP")));
            EXPECT_THAT(name, testing::Not(testing::EndsWith(".tmp")));
        }
    }
}

// The new file is on disk before it takes the name, and the folder after the
// last change of names.
TEST_P(WriterFault, SyncedBeforeTheNameAndTheFolderAfter) {
    const Program& p = GetParam();
    for (const char* faults : kPlacings) {
        SCOPED_TRACE(faults);
        TempDir work, logs;
        p.setup(work);
        RunResult r = RunWithFaults(p, work, faults, logs / "log");
        EXPECT_EQ(r.status, 0) << r.out;
        std::vector<std::string> log = Lines(logs / "log");
        auto isChange = [](const std::string& s) {
            return s != "fsync file" && s != "fsync folder" && s != "syncfs";
        };
        auto first = std::find_if(log.begin(), log.end(), isChange);
        auto last = std::find_if(log.rbegin(), log.rend(), isChange);
        ASSERT_NE(first, log.end()) << "no change of names";
        // The file alone, or with the whole file system.
        EXPECT_NE(std::find_if(log.begin(), first,
                               [](const std::string& s) { return s != "fsync folder"; }),
                  first)
            << testing::PrintToString(log);
        EXPECT_NE(std::find(log.rbegin(), last, "fsync folder"), last)
            << testing::PrintToString(log);
    }
}

// A run that ends before any change of names, the first, the second, ...:
// the file is there all the time with its old bytes or its new ones, the
// backup is the older one or the old file, and what a crash leaves behind is
// a hidden temporary file named after the file it was for.
TEST_P(WriterFault, CrashAtAnyStepLeavesTheName) {
    const Program& p = GetParam();
    TempDir clean;
    p.setup(clean);
    ASSERT_EQ(RunWithFaults(p, clean, "").status, 0);
    const Bytes written = ReadBytes(clean / p.target);
    for (const char* faults : kPlacings) {
        for (int step = 1;; step++) {
            SCOPED_TRACE(std::string(faults) + " die:" + std::to_string(step));
            ASSERT_LE(step, 12) << "the run never gets through";
            TempDir work;
            p.setup(work);
            std::map<std::string, Bytes> before = Files(work);
            RunResult r =
                RunWithFaults(p, work, std::string(faults) + ",die:" + std::to_string(step));
            ASSERT_TRUE(FileExists(work / p.target));
            EXPECT_THAT(ReadBytes(work / p.target), testing::AnyOf(before[p.target], written));
            for (const auto& [name, bytes] : Files(work)) {
                if (name == p.target) continue;
                if (before.count(name) && name != p.backup) {
                    EXPECT_EQ(bytes, before[name]) << name;
                } else if (name == p.backup) {
                    EXPECT_THAT(bytes, testing::AnyOf(before[name], before[p.target])) << name;
                } else {
                    EXPECT_TRUE(IsTemporaryOf(name, p.target) ||
                                (!p.backup.empty() && IsTemporaryOf(name, p.backup)))
                        << "left behind: " << name;
                }
            }
            if (r.status != 137) {  // no change of names left to stop at
                EXPECT_EQ(r.status, 0) << r.out;
                EXPECT_EQ(ReadBytes(work / p.target), written);
                break;
            }
        }
    }
}

// The new file keeps the owner, group and mode of the one it replaces.
TEST_P(WriterFault, OwnerAndGroupKept) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    const Program& p = GetParam();
    for (const char* faults : kPlacings) {
        SCOPED_TRACE(faults);
        TempDir work;
        p.setup(work);
        const std::string target = work / p.target;
        ASSERT_EQ(chown(target.c_str(), 4321, 8765), 0);
        ASSERT_EQ(chmod(target.c_str(), 0600), 0);
        RunResult r = RunWithFaults(p, work, faults);
        EXPECT_EQ(r.status, 0) << r.out;
        for (const std::string& name : {p.target, p.backup}) {
            if (name.empty()) continue;
            struct stat st;
            ASSERT_EQ(stat((work / name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_uid, 4321u) << name;
            EXPECT_EQ(st.st_gid, 8765u) << name;
            EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
        }
    }
    // A member of the file's group who does not own it, in a folder open to
    // all: the file becomes the writer's, and stays in its group.
    for (const char* faults : kPlacings) {
        SCOPED_TRACE(std::string("group member ") + faults);
        TempDir work;
        p.setup(work);
        ASSERT_EQ(chmod(work.path().c_str(), 0777), 0);
        for (const std::string& name : ListDir(work.path()))  // the editor opens its art to write
            ASSERT_EQ(chmod((work / name).c_str(), 0666), 0);
        const std::string target = work / p.target;
        ASSERT_EQ(chown(target.c_str(), 4321, 8765), 0);
        ASSERT_EQ(chmod(target.c_str(), 0664), 0);
        RunResult r = RunWithFaults(
            p, work, faults, "",
            {"/usr/bin/setpriv", "--reuid=5555", "--regid=5555", "--groups=8765", "--"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 5555u);
        EXPECT_EQ(st.st_gid, 8765u);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
    }
}

// A symbolic link stays as it is; the file it points to is rewritten, and
// its backup is made beside it.
TEST_P(WriterFault, LinkFollowed) {
    const Program& p = GetParam();
    for (const char* faults : kPlacings) {
        SCOPED_TRACE(faults);
        TempDir work;
        p.setup(work);
        const Bytes original = ReadBytes(work / p.target);
        std::filesystem::create_directory(work / "real");
        std::filesystem::rename(work / p.target, work / ("real/" + p.target));
        std::filesystem::create_symlink("real/" + p.target, work / p.target);
        std::map<std::string, Bytes> before = Files(work);
        before.erase(p.target);
        RunResult r = RunWithFaults(p, work, faults);
        EXPECT_EQ(r.status, 0) << r.out;
        std::map<std::string, Bytes> after = Files(work);
        after.erase(p.target);
        EXPECT_EQ(after, before);  // the link's folder as it was
        ASSERT_TRUE(std::filesystem::is_symlink(work / p.target));
        EXPECT_EQ(std::filesystem::read_symlink(work / p.target), "real/" + p.target);
        EXPECT_NE(ReadBytes(work / ("real/" + p.target)), original);
        std::vector<std::string> beside = {p.target};
        if (!p.backup.empty()) {
            beside.push_back(p.backup);
            EXPECT_EQ(ReadBytes(work / ("real/" + p.backup)), original);
        }
        std::sort(beside.begin(), beside.end());
        EXPECT_EQ(ListDir(work / "real"), beside);
    }
}

// A second run that writes the bytes already on disk leaves the file and its
// backup as the first run left them, and reports the file as done.
TEST_P(WriterFault, SameBytesLeaveFileAndBackupAlone) {
    const Program& p = GetParam();
    TempDir work;
    p.setup(work);
    const RunResult first = RunWithFaults(p, work, "");
    ASSERT_EQ(first.status, 0) << first.out;
    std::map<std::string, Bytes> before = Files(work);
    struct stat file, backup;
    ASSERT_EQ(stat((work / p.target).c_str(), &file), 0);
    if (!p.backup.empty()) {
        ASSERT_EQ(stat((work / p.backup).c_str(), &backup), 0);
    }
    TempDir logs;
    const RunResult second = RunWithFaults(p, work, "", logs / "log");
    std::vector<std::string> log = Lines(logs / "log");
    EXPECT_EQ(Files(work), before);
    struct stat now;
    ASSERT_EQ(stat((work / p.target).c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, file.st_ino);
    if (!p.backup.empty()) {
        ASSERT_EQ(stat((work / p.backup).c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, backup.st_ino);
    }
    EXPECT_TRUE(log.empty()) << testing::PrintToString(log);
    EXPECT_EQ(second.status, 0) << second.out;
    // mapup5 converts a version 4 map only; the others report the file as done.
    if (std::string(p.name) != "mapup5") {
        EXPECT_EQ(second.out, first.out);
    }
}

// A folder where the file would be is left as it is.
TEST_P(WriterFault, FolderInThePlaceOfTheFileLeftAlone) {
    const Program& p = GetParam();
    TempDir work;
    p.setup(work);
    std::filesystem::remove(work / p.target);
    const std::string folder = work / p.target;
    std::filesystem::create_directories(folder + "/KEEP");
    WriteText(folder + "/KEEP/NOTE", "note");
    std::map<std::string, Bytes> before = Files(work);
    struct stat old;
    ASSERT_EQ(stat((work / p.target).c_str(), &old), 0);
    RunWithFaults(p, work, "");
    EXPECT_EQ(Files(work), before);
    struct stat now;
    ASSERT_EQ(stat((work / p.target).c_str(), &now), 0);
    EXPECT_TRUE(S_ISDIR(now.st_mode));
    EXPECT_EQ(now.st_ino, old.st_ino);
    EXPECT_EQ(ReadText(folder + "/KEEP/NOTE"), "note");
}

// The programs that convert many files in one run, over kFiles files:
// every change of names waits until all of them are on disk, and a failure
// at one file leaves the run as a run of single saves would.
constexpr int kFiles = 3;

struct BatchProgram {
    const char* name;
    std::string path;
    std::function<void(const TempDir&)> shared;  // what every run reads
    std::function<Bytes(int)> input;             // file i before the run
    const char* targetFormat;                    // file i's name, from its number
    const char* backupFormat;
    bool olderBackups;  // runs over older backups, which the new ones replace
    std::vector<std::string> args;
    std::string messages[kSteps];
    std::string Target(int i) const { return Named(targetFormat, i); }
    std::string Backup(int i) const { return Named(backupFormat, i); }
    static std::string Named(const char* format, int i) {
        char name[32];
        snprintf(name, sizeof name, format, i);
        return name;
    }
};

void PrintTo(const BatchProgram& p, std::ostream* os) {
    *os << p.name;
}

const BatchProgram kBatchPrograms[] = {
    {"patchseq",
     PATCHSEQ_PATH,
     [](const TempDir&) {},
     [](int i) { return SeqVersion1(4 + i); },
     "F%d.SEQ",
     "F%d.BAK",
     true,
     {"F?.SEQ"},
     {"Error creating temporary file", "Error writing temporary file",
      "Error renaming file to backup", "Error renaming temporary file"}},
    {"mapup5",
     MAPUP5_PATH,
     [](const TempDir& d) { WriteBytes(d / "TILES000.ART", EmptyArt()); },
     [](int) { return Map4(); },
     "F%d.MAP",
     "F%d.MA4",
     false,
     {"F?.MAP"},
     {"Error opening MAP file", "Error writing MAP file", "Error renaming MAP file",
      "Error renaming MAP file"}},
    {"zfaedit",
     ZFAEDIT_PATH,
     [](const TempDir&) {},
     [](int i) { return MakeZfaV2(3 + i, 0x0205); },
     "F%d.ZFA",
     "F%d.BAK",
     true,
     {"-c", "F?.ZFA"},
     {"Error creating ZFA file", "Error writing ZFA file", "Error creating ZFA backup file",
      "Error creating ZFA file"}},
};

class BatchFault : public testing::TestWithParam<BatchProgram> {
protected:
    void SetUp() override {
        const BatchProgram& p = GetParam();
        TempDir clean;
        Setup(clean);
        RunResult r = Run(clean, "");
        ASSERT_EQ(r.status, 0) << r.out;
        cleanOut = r.out;
        for (int i = 0; i < kFiles; i++) written.push_back(ReadBytes(clean / p.Target(i)));
    }

    void Setup(const TempDir& dir) const {
        const BatchProgram& p = GetParam();
        p.shared(dir);
        for (int i = 0; i < kFiles; i++) {
            WriteBytes(dir / p.Target(i), p.input(i));
            if (p.olderBackups) WriteText(dir / p.Backup(i), "older backup " + std::to_string(i));
        }
    }

    RunResult Run(const TempDir& dir, const std::string& faults,
                  const std::string& log = "") const {
        const BatchProgram& p = GetParam();
        return RunProgram(p.path, p.args, dir.path(),
                          {{"LD_PRELOAD", FAULTSHIM_PATH},
                           {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                           {"TORVE_FAULT", faults},
                           {"TORVE_FAULT_LOG", log}});
    }

    // Is `name` a temporary file of the writer for one of the files?
    bool IsTemporary(const std::string& name) const {
        const BatchProgram& p = GetParam();
        for (int i = 0; i < kFiles; i++)
            if (IsTemporaryOf(name, p.Target(i)) || IsTemporaryOf(name, p.Backup(i))) return true;
        return false;
    }

    std::string cleanOut;
    std::vector<Bytes> written;  // by a clean run
};

INSTANTIATE_TEST_SUITE_P(Programs, BatchFault, testing::ValuesIn(kBatchPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever the placing, the run syncs before its first change of names and
// the folder after its last; with the whole file system synced at once the
// syncs do not grow with the files.
TEST_P(BatchFault, EveryFileOnDiskBeforeTheFirstRename) {
    struct Case {
        const char* faults;
        int fileSyncs;    // before the first change of names
        int systemSyncs;  // likewise
    } cases[] = {
        {"", 0, 1},
        {"noexchange", 0, 1},
        {"noexchange,nolink", 0, 1},
        {"syncfs", kFiles, 1},  // each file synced where the file system cannot be
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        TempDir work, logs;
        Setup(work);
        RunResult r = Run(work, c.faults, logs / "log");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, cleanOut);
        std::vector<std::string> log = Lines(logs / "log");
        auto isSync = [](const std::string& s) {
            return s.rfind("fsync", 0) == 0 || s == "syncfs";
        };
        auto first = std::find_if_not(log.begin(), log.end(), isSync);
        ASSERT_NE(first, log.end()) << "no change of names";
        EXPECT_EQ(std::count(log.begin(), first, "fsync file"), c.fileSyncs)
            << testing::PrintToString(log);
        EXPECT_EQ(std::count(log.begin(), first, "syncfs"), c.systemSyncs);
        EXPECT_EQ(log.back(), "fsync folder") << testing::PrintToString(log);
        EXPECT_EQ(std::count(log.begin(), log.end(), "fsync folder"), 1);
        for (int i = 0; i < kFiles; i++)
            EXPECT_EQ(ReadBytes(work / GetParam().Target(i)), written[i]);
    }
}

// A run that ends at any change of names: every file is there with its old
// bytes or its new ones, a file with new bytes has the old ones as its
// backup (or under the temporary name that becomes it), and what is left
// behind is a temporary file of the run.
TEST_P(BatchFault, CrashAtAnyStepOfTheCommit) {
    const BatchProgram& p = GetParam();
    for (const char* faults : kPlacings) {
        for (int step = 1;; step++) {
            SCOPED_TRACE(std::string(faults) + " die:" + std::to_string(step));
            ASSERT_LE(step, 12 * kFiles) << "the run never gets through";
            TempDir work;
            Setup(work);
            std::map<std::string, Bytes> before = Files(work);
            RunResult r = Run(work, std::string(faults) + ",die:" + std::to_string(step));
            std::map<std::string, Bytes> after = Files(work);
            std::set<std::string> known;
            for (int i = 0; i < kFiles; i++) {
                const std::string target = p.Target(i), backup = p.Backup(i);
                known.insert({target, backup});
                ASSERT_TRUE(after.count(target)) << target;
                EXPECT_THAT(after[target], testing::AnyOf(before[target], written[i])) << target;
                if (after[target] == written[i]) {
                    // The old file is the backup, or about to become it.
                    bool kept = after.count(backup) && after[backup] == before[target];
                    for (const auto& [name, bytes] : after)
                        kept = kept || (IsTemporaryOf(name, target) && bytes == before[target]);
                    EXPECT_TRUE(kept) << backup;
                } else if (after.count(backup)) {
                    EXPECT_THAT(after[backup], testing::AnyOf(before[backup], before[target]))
                        << backup;
                }
            }
            for (const auto& [name, bytes] : after) {
                if (known.count(name)) continue;
                if (before.count(name)) {
                    EXPECT_EQ(bytes, before[name]) << name;
                } else {
                    EXPECT_TRUE(IsTemporary(name)) << "left behind: " << name;
                }
            }
            if (r.status != 137) {  // no change of names left to stop at
                EXPECT_EQ(r.status, 0) << r.out;
                for (int i = 0; i < kFiles; i++) EXPECT_EQ(after[p.Target(i)], written[i]);
                break;
            }
        }
    }
}

// A step that fails at the k-th file, while the file is written or when the
// batch is put in place: the files before it are converted with their
// backups, it and those after it are untouched, the program says what it
// says for that step and what a run of single saves would have said before,
// and no temporary file remains.
TEST_P(BatchFault, FailureAtOneFileLeavesTheRestAsSingleSavesWould) {
    const BatchProgram& p = GetParam();
    for (int k = 0; k < kFiles; k++) {
        size_t writtenBefore = 0;
        for (int i = 0; i < k; i++) writtenBefore += written[i].size();
        // Each file takes two renames: the exchange and the backup's.
        struct Case {
            std::string faults;
            Step step;
        } cases[] = {
            {"write:" + std::to_string(writtenBefore + 1), kWrite},
            {"syncfs,fsync:" + std::to_string(k + 1), kWrite},
            {"rename:" + std::to_string(2 * k + 1), kRename},
            {"rename:" + std::to_string(2 * k + 2), kBackup},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE("file " + std::to_string(k) + ", " + c.faults);
            TempDir work;
            Setup(work);
            std::map<std::string, Bytes> before = Files(work);
            RunResult r = Run(work, c.faults);
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_THAT(r.out, testing::HasSubstr(p.messages[c.step]));
            // The output is that of the clean run up to the k-th file.
            const size_t upTo = cleanOut.find(p.Target(k));
            ASSERT_NE(upTo, std::string::npos) << cleanOut;
            EXPECT_EQ(r.out.substr(0, upTo), cleanOut.substr(0, upTo));
            for (int i = k + 1; i < kFiles; i++)
                EXPECT_THAT(r.out, testing::Not(testing::HasSubstr(p.Target(i))));
            std::map<std::string, Bytes> expected = before;
            for (int i = 0; i < k; i++) {
                expected[p.Target(i)] = written[i];
                expected[p.Backup(i)] = before[p.Target(i)];
            }
            EXPECT_EQ(Files(work), expected);
        }
    }
}

// A run ended by a signal while saves are queued (at the k-th file) leaves
// every file with its old bytes, or its new ones and the old as the backup,
// and no temporary file behind.
TEST_P(BatchFault, SignalMidRunLeavesNoTemporary) {
    const BatchProgram& p = GetParam();
    for (int k = 1; k < kFiles; k++) {
        SCOPED_TRACE("file " + std::to_string(k));
        TempDir work;
        Setup(work);
        std::map<std::string, Bytes> before = Files(work);
        RunResult r = Run(work, "term:" + std::to_string(k + 1));
        EXPECT_EQ(r.status, 128 + SIGTERM) << r.out;
        std::map<std::string, Bytes> after = Files(work);
        for (int i = 0; i < kFiles; i++) {
            const std::string target = p.Target(i), backup = p.Backup(i);
            if (after[target] == written[i]) {
                EXPECT_EQ(after[backup], before[target]) << backup;
            } else {
                EXPECT_EQ(after[target], before[target]) << target;
            }
        }
        for (const std::string& name : ListDir(work.path()))
            EXPECT_FALSE(IsTemporary(name)) << "left behind: " << name;
    }
}

// A file reached again under another name in the same run (a link to it) is
// read as the run left it, so its backup keeps the original.
TEST_P(BatchFault, FileReachedTwiceKeepsTheOriginalAsBackup) {
    const BatchProgram& p = GetParam();
    TempDir work;
    Setup(work);
    const Bytes original = ReadBytes(work / p.Target(0));
    // A name after F0's in the listing, matched by the same pattern.
    const std::string alias = p.Named(p.targetFormat, 9);
    std::filesystem::create_symlink(p.Target(0), work / alias);
    RunResult r = Run(work, "");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadBytes(work / p.Target(0)), written[0]);
    EXPECT_EQ(ReadBytes(work / p.Backup(0)), original);
    EXPECT_TRUE(std::filesystem::is_symlink(work / alias));
    for (const std::string& name : ListDir(work.path())) EXPECT_FALSE(IsTemporary(name)) << name;
}

// The file-status calls per file of a batch conversion: no more for the
// editor's than for patchseq's, and the same for any number of files.
TEST(BatchStatus, CallsPerFile) {
    auto perRun = [](const BatchProgram& p, int files) {
        TempDir work;
        p.shared(work);
        for (int i = 0; i < files; i++) WriteBytes(work / p.Target(i), p.input(i));
        TempDir logs;
        RunResult r = RunProgram(p.path, p.args, work.path(),
                                 {{"LD_PRELOAD", FAULTSHIM_PATH},
                                  {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                                  {"TORVE_FAULT", "stat"},
                                  {"TORVE_FAULT_LOG", logs / "log"}});
        EXPECT_EQ(r.status, 0) << r.out;
        std::vector<std::string> log = Lines(logs / "log");
        return std::count(log.begin(), log.end(), "stat");
    };
    std::map<std::string, long> perFile;
    for (const BatchProgram& p : kBatchPrograms) {
        SCOPED_TRACE(p.name);
        const long three = perRun(p, 3), six = perRun(p, 6), nine = perRun(p, 9);
        EXPECT_EQ(nine - six, six - three);
        perFile[p.name] = (nine - three) / 6;
    }
    EXPECT_LE(perFile["zfaedit"], perFile["patchseq"]) << perFile["zfaedit"];
}

}  // namespace

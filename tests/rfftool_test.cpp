/*
 * Checks the RFF archive writer at two levels: rffBuild and rffDictSize are called directly, and
 * the finished rfftool program is run in a temporary folder. A program test writes its input
 * files, calls Run, then compares the exit status, both output texts and the files left behind.
 * Archives come either from the tool's own create command or from MakeRff, which can also build
 * ones with odd names, offsets and sizes. One test opens a created archive with Resource, so that
 * writer and reader are checked against each other. Status 0 means success, 1 a request that
 * failed or was carried out in part, and 2 a wrong command line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "rffimage.h"
#include "rffwrite.h"
#include "testutil.h"
#include "toolkit/resource.h"
#include "toolkit/zheap.h"

// The archive writer

TEST(RffWriteTest, DictionaryIsAtMostHalfFull) {
    // The expected sizes are the smallest power of two, from 16 up, that is at least twice the
    // number of entries. For example, 8 entries need 16 slots, 9 need 18 and so get 32, and 100
    // need 200 and get 256. The free half keeps probe runs short and gives a search for an absent
    // name an empty slot to stop at.
    struct Case {
        size_t entries;
        int32_t slots;
    } cases[] = {{0, 16}, {1, 16}, {8, 16}, {9, 32}, {16, 32}, {17, 64}, {100, 256}};
    for (const Case& c : cases) EXPECT_EQ(rffDictSize(c.entries), c.slots) << c.entries;
}

// Walks the raw bytes as a reader would: header, hash slot, probe, then record and data. Reading
// the fields by offset keeps the check independent of any struct the writer uses.
TEST(RffWriteTest, BuildsTheHashTableOfTheFormat) {
    std::vector<RFF_ENTRY> entries;
    // Entry i holds i + 1 bytes of value i, so that both size and content tell which entry a
    // record points at. Entry 3 alone has an extra flag, which shows flags carried to the right
    // record.
    for (int i = 0; i < 12; i++)
        entries.push_back({"e" + std::to_string(i), ".dat", Bytes(size_t(i + 1), uint8_t(i)),
                           i == 3 ? uint32_t(kDictPreload) : 0u});
    Bytes file = rffBuild(entries);

    // The header takes 18 bytes: the signature at 0, a 16-bit field at 4, and 32-bit fields at 6,
    // 10 and 14 for the dictionary offset, the slots and the entries.
    ASSERT_GE(file.size(), 18u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'R', 'F', 'F', 0x1A}));
    EXPECT_EQ(Get16(file, 4) >> 8, 1);
    uint32_t dictOffset = Get32(file, 6);
    // 12 entries need at least 24 slots, which rounds up to 32.
    EXPECT_EQ(Get32(file, 10), 32u);
    EXPECT_EQ(Get32(file, 14), 12u);
    // The dictionary is the last thing in the file, with 40 bytes for a slot whether it is used or
    // not.
    ASSERT_EQ(file.size(), dictOffset + 32 * 40);

    for (int i = 0; i < 12; i++) {
        SCOPED_TRACE(i);
        // The entries were given as "e0" and ".dat", but the key is made from upper case: the
        // writer must fold names before it hashes and stores them.
        Bytes key = RffKey("E" + std::to_string(i), ".DAT");
        uint32_t slot = RffSlot(key, 32);
        auto at = [&](uint32_t s) { return file.begin() + dictOffset + s * 40; };
        // Linear probing from the home slot, wrapping from 31 to 0. The key lies 16 bytes into the
        // record.
        while (!std::equal(key.begin(), key.end(), at(slot) + 16)) {
            // Flags of zero mark an empty slot, where a reader gives up. Meeting one before the
            // key means the entry cannot be found, and stopping here also ends the loop when the
            // key is missing.
            ASSERT_NE(Get32(file, dictOffset + slot * 40 + 36), 0u)
                << "probe reached an empty slot";
            slot = (slot + 1) % 32;
        }
        size_t base = dictOffset + slot * 40;
        // Record layout: 16 zero bytes, the key at 16, the data offset at 28, the size at 32 and
        // the flags at 36.
        EXPECT_EQ(Bytes(at(slot), at(slot) + 16), Bytes(16, 0));
        EXPECT_EQ(Get32(file, base + 32), uint32_t(i + 1));
        // The caller passed 0 or kDictPreload; kDictUsed is added by the writer, since without it
        // a plain entry would look like an empty slot.
        EXPECT_EQ(Get32(file, base + 36), i == 3 ? kDictUsed | kDictPreload : kDictUsed);
        uint32_t offset = Get32(file, base + 28);
        EXPECT_EQ(Bytes(file.begin() + offset, file.begin() + offset + i + 1),
                  Bytes(size_t(i + 1), uint8_t(i)));
    }
}

// The program

class RfftoolTest : public testing::Test {
protected:
    // Runs the tool with the test's folder as its working directory, so relative names in args,
    // and in the messages compared, refer to files under dir.
    RunResult Run(const std::vector<std::string>& args) {
        return RunProgram(RFFTOOL_PATH, args, dir.path());
    }
    // GoogleTest builds a new fixture object for every test, so no test sees files of another.
    TempDir dir;
};

TEST_F(RfftoolTest, UsageEndsWithStatusZero) {
    // Help is also given after a command word, where "create -?" would otherwise lack an archive
    // name.
    for (const auto& args : {std::vector<std::string>{"--help"}, {"-?"}, {"create", "-?"}}) {
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 0);
        // Searching backwards from position 0 can match at the start only, so this is a prefix
        // test.
        EXPECT_EQ(r.out.rfind("Syntax:  RFFTOOL create archive.rff", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("-preload"), std::string::npos);
    }
    RunResult r = Run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("rfftool (TORVE tools) ", 0), 0u) << r.out;
    r = Run({});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "rfftool: Missing command\nTry 'rfftool --help'.\n");
}

TEST_F(RfftoolTest, CreatedArchiveOpensInTheResourceManager) {
    // The sizes fix the offsets listed further down: data starts at 18 after the header, then 18 +
    // 768 = 786 and 786 + 16384 = 17170.
    Bytes palette(768), fog(16384), font(300);
    for (size_t i = 0; i < palette.size(); i++) palette[i] = uint8_t(i * 7);
    for (size_t i = 0; i < fog.size(); i++) fog[i] = uint8_t(i >> 3);
    for (size_t i = 0; i < font.size(); i++) font[i] = uint8_t(255 - i);
    std::filesystem::create_directory(dir / "in");
    WriteBytes(dir / "in/palette.pal", palette);
    WriteBytes(dir / "in/FOG.FLU", fog);
    WriteBytes(dir / "in/Font1.zfn", font);

    // A switch applies to the one file after it: FOG.FLU follows the preloaded palette and must
    // come out without flags. The mixed case of the names and the "in" folder must not reach the
    // archive.
    RunResult r = Run({"create", "GAME.RFF", "-preload", "in/palette.pal", "in/FOG.FLU", "-prelock",
                       "in/Font1.zfn"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "GAME.RFF: 3 files, " + std::to_string(ReadBytes(dir / "GAME.RFF").size()) +
                         " bytes\n");

    ZHeap heap(1 << 20);
    Resource::heap = &heap;
    // The heap pointer and the purge list are static, shared by all Resource objects, and must be
    // ready before Init. A head linked to itself is an empty circular list.
    Resource::purgeHead.prev = Resource::purgeHead.next = &Resource::purgeHead;
    {
        Resource res;
        res.Init((dir / "GAME.RFF").c_str(), nullptr);
        EXPECT_EQ(res.DictEntries(), 3);
        EXPECT_EQ(res.DictSize(), 16);
        RESHANDLE hp = res.Lookup("PALETTE", ".PAL"), hf = res.Lookup("FOG", ".FLU");
        RESHANDLE hz = res.Lookup("FONT1", ".ZFN");
        ASSERT_TRUE(hp && hf && hz);
        // The unary plus gives the macro a copied value; its parameters are references, which
        // could not bind to a field of a packed struct.
        EXPECT_NE(+hp->ptr, nullptr);  // preloaded
        EXPECT_EQ(+hp->lockCount, 0u);
        // This must be checked before the Load calls below, since loading fills in the pointer.
        EXPECT_EQ(+hf->ptr, nullptr);
        EXPECT_EQ(+hz->lockCount, 1u);  // prelocked
        auto bytes = [&](RESHANDLE h) {
            auto* p = static_cast<const uint8_t*>(res.Load(h));
            return Bytes(p, p + res.Size(h));
        };
        EXPECT_EQ(bytes(hp), palette);
        EXPECT_EQ(bytes(hf), fog);
        EXPECT_EQ(bytes(hz), font);
    }
    // Done after the inner block has destroyed res, so that no static pointer still refers to it
    // or to the local heap when the next test starts.
    Resource::heap = nullptr;
    Resource::purgeHead.prev = Resource::purgeHead.next = &Resource::purgeHead;

    // The listing is sorted by name, while the offsets show the order in which the files were
    // given to create.
    r = Run({"list", "GAME.RFF"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Name      Type        Size      Offset  Flags\n"
              "FOG       .FLU       16384         786  -\n"
              "FONT1     .ZFN         300       17170  prelock\n"
              "PALETTE   .PAL         768          18  preload\n"
              "3 entries in 16 slots\n");

    r = Run({"extract", "GAME.RFF", "-d", "out"});  // the folder is made
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "out/FOG.FLU\nout/FONT1.ZFN\nout/PALETTE.PAL\n");
    EXPECT_EQ(ListDir(dir / "out"),
              (std::vector<std::string>{"FOG.FLU", "FONT1.ZFN", "PALETTE.PAL"}));
    EXPECT_EQ(ReadBytes(dir / "out/PALETTE.PAL"), palette);
    EXPECT_EQ(ReadBytes(dir / "out/FOG.FLU"), fog);
    EXPECT_EQ(ReadBytes(dir / "out/FONT1.ZFN"), font);

    // Names are matched without regard to case, the file gets its stored name, and without -d it
    // goes to the working directory. Entries not named stay unextracted.
    r = Run({"extract", "GAME.RFF", "fog.flu"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "FOG.FLU\n");
    EXPECT_EQ(ReadBytes(dir / "FOG.FLU"), fog);
    EXPECT_FALSE(FileExists(dir / "PALETTE.PAL"));
}

TEST_F(RfftoolTest, ListsArchivesOfTheFormat) {
    // 32 slots for 4 entries, where rffDictSize would give 16, so the count in the listing has to
    // come from the archive itself.
    RffImage image{0x01FF, 32, -1, {}};
    image.items.push_back(
        {"GAMMA", ".DAT", Bytes(256, 1), kDictUsed | kDictPrelock | kDictPreload});
    image.items.push_back({"LOOSE", ".TLU", Bytes(10, 2), kDictUsed | kDictExternal});
    image.items.push_back({"", ".PAL", Bytes(3, 3)});
    RffItem id{"", ".SEQ", Bytes(5, 4), kDictUsed | kDictID};
    // The explicit length keeps the two zero bytes, at which a plain C string would end. Read as a
    // little-endian number the four bytes are 0x1234, listed as 00001234.
    id.name = std::string("\x34\x12\0\0", 4);
    image.items.push_back(id);
    WriteBytes(dir / "MADE.RFF", MakeRff(image));

    RunResult r = Run({"list", "MADE.RFF"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "Name      Type        Size      Offset  Flags\n"
              "          .PAL           3         284  -\n"
              "00001234  .SEQ           5         287  id\n"
              "GAMMA     .DAT         256          18  preload prelock\n"
              "LOOSE     .TLU          10         274  external\n"
              "4 entries in 32 slots\n");

    r = Run({"extract", "MADE.RFF", "gamma.dat"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadBytes(dir / "GAMMA.DAT"), Bytes(256, 1));
}

// An archive is never written over a file it is made from.
TEST_F(RfftoolTest, CreateRefusesAnArchiveThatIsOneOfItsFiles) {
    WriteText(dir / "A.DAT", "first");
    ASSERT_EQ(Run({"create", "SELF.RFF", "A.DAT"}).status, 0);
    const Bytes archive = ReadBytes(dir / "SELF.RFF");
    // The second spelling differs in case only. It must be taken for the existing SELF.RFF, not
    // create a second file beside it.
    for (const char* name : {"SELF.RFF", "self.rff"}) {
        SCOPED_TRACE(name);
        RunResult r = Run({"create", name, "SELF.RFF", "A.DAT"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "rfftool: Cannot write " + std::string(name) +
                             ": it is one of this program's inputs\n");
        EXPECT_EQ(ReadBytes(dir / "SELF.RFF"), archive);
        // Also shows that the refused run left no temporary file behind.
        EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"A.DAT", "SELF.RFF"}));
    }
    // The rule holds for any input, not just for archives: A.DAT would be destroyed before or
    // while being packed.
    RunResult r = Run({"create", "A.DAT", "A.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadText(dir / "A.DAT"), "first");
}

TEST_F(RfftoolTest, NeverExtractsOverTheArchiveBeingRead) {
    WriteText(dir / "A.DAT", "first");
    ASSERT_EQ(Run({"create", "SELF.RFF", "A.DAT"}).status, 0);
    // An archive holding an entry of its own name, from a copy of it elsewhere.
    std::filesystem::create_directory(dir / "old");
    std::filesystem::copy_file(dir / "SELF.RFF", dir / "old/SELF.RFF");
    // Replacing SELF.RFF is allowed here, because the input of that name is a different file in
    // another folder.
    RunResult r = Run({"create", "SELF.RFF", "old/SELF.RFF", "A.DAT"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::filesystem::remove_all(dir / "old");
    const Bytes archive = ReadBytes(dir / "SELF.RFF");
    // Removed so that the A.DAT found later can only come from extraction.
    std::filesystem::remove(dir / "A.DAT");
    std::filesystem::create_directory(dir / "sub");
    // Writing through this link would overwrite the archive, although its path differs. Comparing
    // path texts is therefore not enough to recognise it.
    std::filesystem::create_symlink("../SELF.RFF", dir / "sub/SELF.RFF");
    // The field refused is the output path as the message prints it, with the -d folder in front,
    // so "-d ." gives "./SELF.RFF".
    struct Case {
        std::vector<std::string> args;
        std::string refused;
    } cases[] = {
        {{"extract", "SELF.RFF"}, "SELF.RFF"},
        {{"extract", "SELF.RFF", "-d", "."}, "./SELF.RFF"},
        {{"extract", "sub/../SELF.RFF", "self.rff", "a.dat"}, "SELF.RFF"},
        {{"extract", "SELF.RFF", "-d", "sub"}, "sub/SELF.RFF"},  // a link to it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        r = Run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "rfftool: " + c.refused + " is the archive being read, skipped\n");
        EXPECT_EQ(ReadBytes(dir / "SELF.RFF"), archive);
        // The output folder, if one was given. The third case also has four arguments, but its
        // args[2] is "self.rff", so its prefix stays empty.
        const std::string out = c.args.size() > 3 && c.args[2] == "-d" ? c.args[3] + "/" : "";
        EXPECT_EQ(r.out, out + "A.DAT\n") << "the other entries are written";
        EXPECT_EQ(ReadText(dir / (out + "A.DAT")), "first");
    }
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"A.DAT", "SELF.RFF", "sub"}));

    // The entry SELF.RFF would be written under the name the file has on disk.
    std::filesystem::rename(dir / "SELF.RFF", dir / "self.rff");
    r = Run({"extract", "self.rff"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "rfftool: self.rff is the archive being read, skipped\n");
    EXPECT_EQ(ReadBytes(dir / "self.rff"), archive);
}

TEST_F(RfftoolTest, EntriesWithoutDosNamesAreRefused) {
    RffImage image;
    // Refused here are a path that climbs out of the folder, a control character, the wildcards
    // and a space. The punctuation in "~$!#%&'(" is valid in a DOS name.
    for (const char* name : {"OK", "../X", "\x1B[2J", "A*", "B?", "C D", "~$!#%&'(", "N"})
        image.items.push_back({name, ".DAT", Text(name)});
    image.items.push_back({"E", ".A\x07", Text("bell")});
    // A lone dot is refused as an extension, while the empty one in the next item is accepted and
    // gives the file name "G".
    image.items.push_back({"F", ".", Text("dot only")});
    image.items.push_back({"G", "", Text("no type")});
    image.items.push_back({"", ".PAL", Text("no name")});
    image.items.push_back({"H-@^_`{}", ".1)~", Text("punctuation")});
    WriteBytes(dir / "NAMES.RFF", MakeRff(image));

    RunResult r = Run({"extract", "NAMES.RFF", "-d", "out"});
    EXPECT_EQ(r.status, 1);
    // Control characters are printed as \x1B and \x07, so that an entry name cannot send commands
    // to the terminal.
    EXPECT_EQ(r.err,
              "rfftool: Entry \".PAL\" is not a DOS file name, skipped\n"
              "rfftool: Entry \"\\x1B[2J.DAT\" is not a DOS file name, skipped\n"
              "rfftool: Entry \"../X.DAT\" is not a DOS file name, skipped\n"
              "rfftool: Entry \"A*.DAT\" is not a DOS file name, skipped\n"
              "rfftool: Entry \"B?.DAT\" is not a DOS file name, skipped\n"
              "rfftool: Entry \"C D.DAT\" is not a DOS file name, skipped\n"
              "rfftool: Entry \"E.A\\x07\" is not a DOS file name, skipped\n"
              "rfftool: Entry \"F.\" is not a DOS file name, skipped\n");
    EXPECT_EQ(ListDir(dir / "out"),
              (std::vector<std::string>{"G", "H-@^_`{}.1)~", "N.DAT", "OK.DAT", "~$!#%&'(.DAT"}));
    EXPECT_EQ(ReadText(dir / "out/OK.DAT"), "OK");
    // "../X" would have landed here, one level above "out".
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"NAMES.RFF", "out"}));

    // Bad names elsewhere in the archive do not matter when the entry asked for is a good one: no
    // message, and status 0.
    r = Run({"extract", "NAMES.RFF", "ok.dat"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// Entries that would land on a file written before in the same run, and ones
// whose data lies beyond the archive's end, are skipped; the others are written.
TEST_F(RfftoolTest, ExtractionSkipsTwinsAndEntriesBeyondTheEnd) {
    RffImage image;
    // "abc" is stored in lower case but extracts to ABC.DAT, the same file as the first item. FAR
    // starts at 1 GB and LONG claims 1 MB. For WRAP, 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, which
    // looks like a place inside the file, so the sum must not be tested after wrapping.
    image.items = {{"ABC", ".DAT", Text("upper")},
                   {"abc", ".DAT", Text("lower"), 1, 0, ~0u, true},
                   {"TWICE", ".DAT", Text("one")},
                   {"TWICE", ".DAT", Text("two")},
                   {"FAR", ".DAT", Text("far"), 1, 1u << 30},
                   {"LONG", ".DAT", Text("long"), 1, 0, 1u << 20},
                   {"WRAP", ".DAT", Text("wrap"), 1, 0xFFFFFFF0u, 0x20},
                   {"OK", ".DAT", Text("fine")}};
    const Bytes archive = MakeRff(image);
    WriteBytes(dir / "TWINS.RFF", archive);
    const struct {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"every entry", {"extract", "TWINS.RFF", "-d", "out"}},
        {"named twice", {"extract", "TWINS.RFF", "-d", "out", "ok.dat", "OK.DAT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the second run cannot meet files written by the first.
        std::filesystem::remove_all(dir / "out");
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(ReadText(dir / "out/OK.DAT"), "fine");
        EXPECT_EQ(ReadBytes(dir / "TWINS.RFF"), archive);
        // Picks out the "named twice" case, which has six arguments against four. Both spellings
        // select the same entry, so the second request is skipped and the status is 1.
        if (c.args.size() > 5) {
            EXPECT_EQ(r.err,
                      "rfftool: out/OK.DAT was written from another entry, OK.DAT skipped\n");
            EXPECT_EQ(ListDir(dir / "out"), std::vector<std::string>{"OK.DAT"});
            continue;
        }
        // Messages follow the sorted order of the stored names, where lower case comes after upper
        // case; that puts abc last and lets the upper-case entry win the file.
        EXPECT_EQ(r.err,
                  "rfftool: FAR.DAT lies beyond the end of TWINS.RFF, skipped\n"
                  "rfftool: LONG.DAT lies beyond the end of TWINS.RFF, skipped\n"
                  "rfftool: out/TWICE.DAT was written from another entry, TWICE.DAT skipped\n"
                  "rfftool: WRAP.DAT lies beyond the end of TWINS.RFF, skipped\n"
                  "rfftool: out/ABC.DAT was written from another entry, abc.DAT skipped\n");
        EXPECT_EQ(r.out, "out/ABC.DAT\nout/OK.DAT\nout/TWICE.DAT\n");
        EXPECT_EQ(ListDir(dir / "out"),
                  (std::vector<std::string>{"ABC.DAT", "OK.DAT", "TWICE.DAT"}));
        EXPECT_EQ(ReadText(dir / "out/ABC.DAT"), "upper");
        EXPECT_EQ(ReadText(dir / "out/TWICE.DAT"), "one");
    }
}

TEST_F(RfftoolTest, BadRequestsAreClearErrors) {
    std::filesystem::create_directory(dir / "sub");
    WriteText(dir / "A.DAT", "a");
    // Folders are dropped and names folded to upper case, so this file collides with A.DAT when
    // both are packed.
    WriteText(dir / "sub/a.dat", "other a");
    WriteText(dir / "TOOLONGNM.DAT", "x");
    WriteText(dir / "B.TEXT", "x");
    WriteText(dir / ".DAT", "x");
    WriteText(dir / "EMPTY.DAT", "");
    WriteText(dir / "JUNK.RFF", "this is not an archive at all");
    WriteBytes(dir / "ONE.RFF", MakeRff({0x0100, 16, -1, {{"OK", ".DAT", Text("ok")}}}));
    WriteText(dir / "FILE", "x");
    WriteText(dir / "KEEP.RFF", "precious");
    // Status 1 is the default; the cases with 2 are errors in the command line itself, which also
    // print the help hint.
    struct Case {
        std::vector<std::string> args;
        std::string message;
        int status = 1;
    } cases[] = {
        {{"pack", "X.RFF"}, "Unknown command pack\n", 2},
        {{"create"}, "Missing archive name\n", 2},
        {{"create", "X.RFF"}, "No files to pack\n"},
        {{"create", "X.RFF", "-x"}, "Invalid switch -x\n", 2},
        {{"create", "X.RFF", "-preload"}, "Missing parameter after -preload\n", 2},
        {{"create", "X.RFF", "TOOLONGNM.DAT"},
         "TOOLONGNM.DAT: the name must have 1 to 8 characters\n"},
        {{"create", "X.RFF", ".DAT"}, ".DAT: the name must have 1 to 8 characters\n"},
        {{"create", "X.RFF", "B.TEXT"}, "B.TEXT: the extension must have at most 3 characters\n"},
        {{"create", "X.RFF", "A.DAT", "sub/a.dat"}, "A.DAT and sub/a.dat are both A.DAT\n"},
        {{"create", "X.RFF", "NONE.DAT"}, "Cannot open NONE.DAT\n"},
        {{"create", "X.RFF", "EMPTY.DAT"}, "EMPTY.DAT is empty\n"},
        {{"create", "nodir/X.RFF", "A.DAT"}, "Cannot write nodir/X.RFF\n"},
        {{"create", "KEEP.RFF", "A.DAT", "NONE.DAT"}, "Cannot open NONE.DAT\n"},
        {{"list", "X.RFF", "-preload", "A.DAT"}, "-preload and -prelock go with create only\n", 2},
        {{"create", "X.RFF", "A.DAT", "-d", "out"}, "-d goes with extract only\n", 2},
        {{"list", "X.RFF", "A.DAT"}, "list takes the archive name only\n", 2},
        {{"list", "NONE.RFF"}, "Cannot open NONE.RFF\n"},
        {{"list", "JUNK.RFF"}, "RFF header corrupted\n"},
        {{"extract", "ONE.RFF", "NONE.DAT"}, "NONE.DAT not found in ONE.RFF\n"},
        {{"extract", "ONE.RFF", "-d", "FILE"}, "Cannot create folder FILE\n"},
        {{"extract", "ONE.RFF", "-d", "FILE/sub"}, "Cannot create folder FILE/sub\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("rfftool: ", 0), 0u) << r.err;
        ASSERT_GE(r.err.size(), c.message.size());
        // The message must stand at the very end, or directly before the hint line when the status
        // is 2. Text between the "rfftool: " prefix and the message is not compared.
        const size_t hint = c.status == 2 ? std::string("Try 'rfftool --help'.\n").size() : 0;
        EXPECT_EQ(r.err.substr(r.err.size() - c.message.size() - hint, c.message.size()),
                  c.message);
    }
    // The failed create that named KEEP.RFF found NONE.DAT missing, and must leave the old archive
    // as it was.
    EXPECT_EQ(ReadText(dir / "KEEP.RFF"), "precious");
    EXPECT_FALSE(FileExists(dir / "X.RFF"));
    EXPECT_FALSE(FileExists(dir / "OK.DAT"));
    // The ten are the nine files and the folder "sub" made above; ListDir does not descend, so
    // sub/a.dat is not counted.
    EXPECT_EQ(ListDir(dir.path()).size(), 10u) << "no temporary files left";
}

TEST_F(RfftoolTest, RefusesArchivesBeyondTwoGigabytes) {
    std::string big = dir / "BIG.DAT";
    WriteText(big, "x");
    // 2^31 bytes is one more than a signed 32-bit number can hold, so the data alone passes the
    // limit before header and dictionary are added. Growing the file by resizing avoids writing 2
    // GB.
    std::filesystem::resize_file(big, uint64_t(1) << 31);  // sparse
    RunResult r = Run({"create", "X.RFF", "BIG.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "rfftool: The archive would be larger than 2 GB\n");
}

/*
 * Runs a resource cache against small archives and loose files that each test writes into a
 * temporary directory. The fixture installs a fresh heap and an empty purge list in the static
 * members of Resource before each test, since these are shared by all Resource objects. A typical
 * test builds an image, opens it with Init, gets a handle from Lookup, then calls Load or Lock and
 * compares the bytes, the lock count and the order of the list. Failures that end the program run
 * in a child process through the two macros below, so the test itself carries on with its own
 * state unchanged.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "pc/dos.h"
#include "rffimage.h"
#include "testutil.h"
#include "toolkit/debug4g.h"
#include "toolkit/resource.h"
#include "toolkit/zheap.h"

// Reports go to stdout; death tests read stderr.
#define EXPECT_REPORT(statement, message) \
    EXPECT_EXIT(                          \
        {                                 \
            dup2(2, 1);                   \
            statement;                    \
        },                                \
        testing::ExitedWithCode(1), "src\\\\resource \\([0-9]+\\): " message)

// The expression is pasted into a regular expression, so it has to be a string literal, and any
// special characters in it would act as a pattern. The four backslashes end up matching a single
// one in the reported path.
#define EXPECT_ASSERTION(statement, expression) \
    EXPECT_EXIT(                                \
        {                                       \
            dup2(2, 1);                         \
            statement;                          \
        },                                      \
        testing::ExitedWithCode(1),             \
        "Assertion failed: " expression " in file src\\\\resource at line [0-9]+")

// Stores the value low byte first, as the header fields are laid out: 12 becomes 0C 00 00 00.
// Negative values arrive already converted to unsigned. The buffer must hold four bytes from the
// offset on, as nothing here checks it.
static void Patch32(Bytes& b, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; i++) b[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

// The debug output into a file for the lifetime of the object.
class DebugCapture {
public:
    // Sends debug output to a newly truncated file by setting the global handle and mode. As these
    // are globals, two captures must not overlap. The file is opened in text mode, and the
    // expected traces accordingly end their lines with \r\n.
    explicit DebugCapture(const std::string& path) : path_(path) {
        debugInitialized = 1;
        hDebugFile = dosOpen(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_TEXT, 0644);
        debugMode = DEBUG_FILE;
    }
    ~DebugCapture() {
        dosClose(hDebugFile);
        hDebugFile = -1;
        debugMode = DEBUG_NONE;
    }
    // Reads the file back by its path while the handle is still open, so a test can take the trace
    // before the capture goes out of scope.
    std::string Text() const { return ReadText(path_); }

private:
    std::string path_;
};

class ResourceTest : public testing::Test {
protected:
    void SetUp() override { UseHeap(256 * 1024); }
    // Runs after the test body, so a Resource local to the test has already been destroyed while
    // its heap was still installed. The static pointer is cleared here because the fixture's heap
    // goes away next.
    void TearDown() override {
        Resource::heap = nullptr;
        ResetList();
    }
    // Replacing the heap destroys the previous one with all its blocks. The list is emptied as
    // well, since its nodes would otherwise refer to data in the old heap. No Resource that still
    // owns memory there may be alive at this point.
    void UseHeap(int32_t size) {
        heap = std::make_unique<ZHeap>(size);
        Resource::heap = heap.get();
        ResetList();
    }
    // An empty list is a head linked to itself in both directions, which is also what ends the
    // loop in List. Nodes that were linked keep their own pointers and data; they are merely
    // forgotten.
    static void ResetList() {
        Resource::purgeHead.prev = Resource::purgeHead.next = &Resource::purgeHead;
    }
    // The purge list, oldest first.
    static std::vector<CACHENODE*> List() {
        std::vector<CACHENODE*> nodes;
        for (CACHENODE* n = Resource::purgeHead.next; n != &Resource::purgeHead; n = n->next)
            nodes.push_back(n);
        return nodes;
    }
    // Returns the path as a temporary string. Where a test passes its c_str() straight to Init,
    // the text lives until that call returns and no longer.
    std::string Archive(const RffImage& image, const std::string& name = "TEST.RFF") {
        WriteBytes(dir / name, MakeRff(image));
        return dir / name;
    }
    // Copies the bytes out of the cache, so the entry must be loaded: before Load or after an
    // eviction h->ptr is null.
    static Bytes Data(RESHANDLE h) {
        auto* p = static_cast<const uint8_t*>(h->ptr);
        return Bytes(p, p + h->size);
    }
    // Takes every free block of the heap, so the next allocation must evict.
    void FillHeap() {
        for (;;) {
            int32_t largest = 0;
            // Asks for the largest free block each time, less 16 and rounded down to a multiple of
            // 16: a block of 1000 gives 984, then 976. Below 32 the request could round to zero
            // (31 gives 15, then 0), so the loop stops there.
            for (auto* n = heap->First(); n != nullptr; n = heap->Next(n))
                if (n->isFree && n->size > largest) largest = n->size;
            if (largest < 32) return;
            ASSERT_NE(heap->Alloc((largest - 16) & ~15), nullptr);
        }
    }
    // Sums the free blocks, so two calls can be compared to see whether memory was given back,
    // wherever it lies in the heap.
    int32_t FreeBytes() {
        int32_t total = 0;
        for (auto* n = heap->First(); n != nullptr; n = heap->Next(n))
            if (n->isFree) total += n->size;
        return total;
    }

    TempDir dir;
    std::unique_ptr<ZHeap> heap;
};

// Opening

TEST_F(ResourceTest, OpensEveryVersionWithHighByteOne) {
    // The high byte alone decides: the low byte takes 0x00, 0x42 and 0xFF, and all three versions
    // must open.
    for (int16_t version : {int16_t(0x0100), int16_t(0x0142), int16_t(0x01FF)}) {
        SCOPED_TRACE(version);
        ResetList();
        Resource res;
        res.Init(Archive({version, 16, -1, {{"PAL", ".PAL", Text("colours")}}}).c_str(), nullptr);
        RESHANDLE h = res.Lookup("PAL", ".PAL");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(res.Size(h), 7u);
        // The unary plus yields a plain value, so the macro doesn't bind a reference to the field
        // itself. The same form is used for node fields throughout.
        EXPECT_EQ(+h->ptr, nullptr);  // read only when loaded
        res.Load(h);
        EXPECT_EQ(Data(h), Text("colours"));
    }
}

TEST_F(ResourceTest, RejectsBadHeaders) {
    // The version sits low byte first in bytes 4 and 5, so 0x0100 is stored as 00 01 and setting
    // byte 5 to 2 gives 0x0200. The header takes 18 bytes, which makes the 17-byte case one byte
    // short.
    Bytes good = MakeRff({0x0100, 16, -1, {{"PAL", ".PAL", Text("x")}}});
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
    } cases[] = {
        {"version 0x0200", [](Bytes& b) { b[5] = 0x02; }},
        {"version 0x00FF", [](Bytes& b) { b[4] = 0xFF, b[5] = 0x00; }},
        {"signature RFF 0", [](Bytes& b) { b[3] = 0; }},
        {"signature RFX", [](Bytes& b) { b[2] = 'X'; }},
        {"17 bytes", [](Bytes& b) { b.resize(17); }},
        {"empty file", [](Bytes& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = good;
        c.change(file);
        WriteBytes(dir / "BAD.RFF", file);
        Resource res;
        EXPECT_REPORT(res.Init((dir / "BAD.RFF").c_str(), nullptr), "RFF header corrupted");
    }
}

TEST_F(ResourceTest, RejectsDictionariesThatDoNotFitTheFile) {
    RffImage image{0x0100, 16, -1, {{"A", ".DAT", Text("aaaa")}, {"B", ".DAT", Text("bb")}}};
    Bytes good = MakeRff(image);
    // Offset 6 holds the position of the table, 10 the slot count and 14 the entry count. A slot
    // takes 40 bytes, so 16 slots need 640; placing the table 39 * 16 = 624 bytes before the end
    // leaves it 16 bytes short. The image has two used entries, so counts of 3 and 1 both disagree
    // with the table.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
    } cases[] = {
        {"12 slots", [](Bytes& b) { Patch32(b, 10, 12); }},
        {"negative slots", [](Bytes& b) { Patch32(b, 10, uint32_t(-16)); }},
        {"2^20 slots", [](Bytes& b) { Patch32(b, 10, 1u << 20); }},
        {"2^31 slots", [](Bytes& b) { Patch32(b, 10, 1u << 31); }},
        {"table beyond the end", [](Bytes& b) { Patch32(b, 6, uint32_t(b.size() - 39 * 16)); }},
        {"negative offset", [](Bytes& b) { Patch32(b, 6, uint32_t(-40)); }},
        {"truncated table", [](Bytes& b) { b.resize(b.size() - 20); }},
        {"more entries than used", [](Bytes& b) { Patch32(b, 14, 3); }},
        {"fewer entries than used", [](Bytes& b) { Patch32(b, 14, 1); }},
        {"negative entries", [](Bytes& b) { Patch32(b, 14, uint32_t(-1)); }},
        {"entries without a table", [](Bytes& b) { Patch32(b, 10, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = good;
        c.change(file);
        WriteBytes(dir / "BAD.RFF", file);
        Resource res;
        EXPECT_REPORT(res.Init((dir / "BAD.RFF").c_str(), nullptr), "RFF dictionary corrupted");
    }
}

TEST_F(ResourceTest, TableTooLargeForTheHeapIsOutOfMemory) {
    // 2^26 slots of a sparse file: valid on disk, but past any 32-bit heap.
    Bytes header = MakeRff({0x0100, 16, 0, {}});
    header.resize(18);
    // The table is placed right behind the 18-byte header, and the file is then extended to its
    // full length of 2^26 * 40 = 2,684,354,560 bytes. The size checks on the dictionary therefore
    // pass, and the allocation is what fails.
    Patch32(header, 6, 18);
    Patch32(header, 10, 1u << 26);
    std::string path = dir / "HUGE.RFF";
    WriteBytes(path, header);
    std::filesystem::resize_file(path, 18 + (uint64_t(1) << 26) * 40);
    Resource res;
    EXPECT_REPORT(res.Init(path.c_str(), nullptr), "Out of memory!");
}

TEST_F(ResourceTest, NoArchiveIsAnEmptySixteenSlotDictionary) {
    std::string missing = dir / "MISSING.RFF";
    // A path to a file that does not exist and a null name must behave alike. The cast gives both
    // list elements the same type, which the braced list needs.
    for (const char* name : {missing.c_str(), static_cast<const char*>(nullptr)}) {
        Resource res;
        // Capturing stdout shows that a missing archive is accepted silently, without a report.
        testing::internal::CaptureStdout();
        res.Init(name, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(res.DictSize(), 16);
        EXPECT_EQ(res.DictEntries(), 0);
        for (int i = 0; i < 16; i++) EXPECT_EQ(+res.Dict()[i].flags, 0u);
        EXPECT_EQ(res.Lookup("FOG", ".FLU"), nullptr);
    }
}

TEST_F(ResourceTest, ClearsCacheFieldsWhenOpening) {
    // The fixture writer fills bytes 0..15 of every slot with junk.
    Resource res;
    res.Init(Archive({0x0100, 16, -1, {{"A", ".DAT", Text("a")}}}).c_str(), nullptr);
    // These fields come from the file, where they are meaningless. A leftover pointer would pass
    // for loaded data, and leftover links would corrupt the purge list, so every slot is checked,
    // used or not.
    for (int i = 0; i < res.DictSize(); i++) {
        const DICTNODE& n = res.Dict()[i];
        EXPECT_EQ(+n.ptr, nullptr);
        EXPECT_EQ(+n.prev, nullptr);
        EXPECT_EQ(+n.next, nullptr);
        EXPECT_EQ(+n.lockCount, 0u);
    }
    EXPECT_TRUE(List().empty());
}

TEST_F(ResourceTest, DestructorReturnsTheDictionary) {
    int32_t before = FreeBytes();
    {
        Resource never;  // destroyed without Init, as in a batch run
    }
    {
        Resource res;
        res.Init(nullptr, nullptr);
        // Proves that the dictionary really is taken from this heap; without it, the equality
        // below would hold even if nothing had been allocated.
        EXPECT_LT(FreeBytes(), before);
    }
    EXPECT_EQ(FreeBytes(), before);
}

// Lookup

TEST_F(ResourceTest, LookupIgnoresCaseAndCutsNameAndType) {
    Resource res;
    res.Init(
        Archive(
            {0x0100, 16, -1, {{"FOG", ".FLU", Text("fog")}, {"GAMMATAB", ".DAT", Text("gamma")}}})
            .c_str(),
        nullptr);
    // Names are cut to 8 characters and types to 4, dot included: GAMMATABLE becomes GAMMATAB, and
    // .DATA becomes .DAT. A shorter name such as GAMMATA is not a prefix match, and a type without
    // its dot is a different key.
    struct Case {
        const char* name;
        const char* type;
        const char* found;  // null: not found
    } cases[] = {
        {"FOG", ".FLU", "fog"},         {"fog", ".flu", "fog"},
        {"Fog", ".fLu", "fog"},         {"GAMMATABLE", ".DAT", "gamma"},
        {"gammatab1", ".dat", "gamma"}, {"GAMMATAB", ".DATA", "gamma"},
        {"GAMMATA", ".DAT", nullptr},   {"FOG", "FLU", nullptr},
        {"FOG", ".PAL", nullptr},       {"", ".FLU", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + c.type);
        RESHANDLE h = res.Lookup(c.name, c.type);
        if (c.found == nullptr) {
            EXPECT_EQ(h, nullptr);
        } else {
            ASSERT_NE(h, nullptr);
            res.Load(h);
            EXPECT_EQ(Data(h), Text(c.found));
        }
    }
}

TEST_F(ResourceTest, LookupNeedsNameAndType) {
    Resource res;
    res.Init(nullptr, nullptr);
    EXPECT_ASSERTION(res.Lookup(nullptr, ".PAL"), "name != NULL");
    EXPECT_ASSERTION(res.Lookup("PAL", nullptr), "type != NULL");
}

TEST_F(ResourceTest, LookupInAFullTableFails) {
    // Sixteen items fill all sixteen slots. Opening does not enlarge such a table, and a key that
    // is present can still be found. A missing key meets no unused slot to stop the probe, so the
    // search ends with a report instead of null.
    RffImage image{0x0100, 16, -1, {}};
    for (int i = 0; i < 16; i++)
        image.items.push_back({"E" + std::to_string(i), ".DAT", Text("e")});
    Resource res;
    res.Init(Archive(image).c_str(), nullptr);
    EXPECT_NE(res.Lookup("E15", ".DAT"), nullptr);
    EXPECT_REPORT(res.Lookup("NONE", ".DAT"), "Linear probe failed to find match or unused node!");
}

// Dictionary growth and external files

TEST_F(ResourceTest, GrowsWhenAnAdditionFindsTheTableHalfFull) {
    // The check is made before each addition. The ninth entry finds 8 of 16 slots used and doubles
    // the table to 32; the seventeenth finds 16 of 32 and doubles it to 64. With 7 archived
    // entries one more still fits, with 8 it causes growth.
    struct Case {
        int archived;
        int loose;
        int32_t slots;
    } cases[] = {{0, 8, 16}, {0, 9, 32}, {7, 1, 16}, {8, 1, 32}, {0, 17, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.archived << " archived, " << c.loose << " loose");
        // A directory of its own for each case keeps loose files of an earlier case from matching
        // the pattern.
        TempDir work;
        RffImage image{0x0100, 16, -1, {}};
        for (int i = 0; i < c.archived; i++)
            image.items.push_back(
                {"A" + std::to_string(i), ".DAT", Text("archived " + std::to_string(i))});
        WriteBytes(work / "TEST.RFF", MakeRff(image));
        std::filesystem::create_directory(work / "ext");
        for (int i = 0; i < c.loose; i++)
            WriteText(work / ("ext/L" + std::to_string(i) + ".DAT"), "loose " + std::to_string(i));

        ResetList();
        Resource res;
        std::string trace;
        {
            DebugCapture debug(work / "debug.txt");
            res.Init((work / "TEST.RFF").c_str(), (work / "ext/*.*").c_str());
            trace = debug.Text();
        }
        EXPECT_EQ(res.DictSize(), c.slots);
        EXPECT_EQ(res.DictEntries(), c.archived + c.loose);
        std::string expected;
        // One line is expected for each doubling: 64 slots need 16 to 32 and then 32 to 64, while
        // 16 slots need none.
        for (int32_t from = 16; from < c.slots; from *= 2)
            expected += "Expanding dictionary from " + std::to_string(from) + " to " +
                        std::to_string(from * 2) + " entries and rehashing\r\n";
        EXPECT_EQ(trace, expected);
        for (int i = 0; i < c.archived; i++) {
            RESHANDLE h = res.Lookup(("A" + std::to_string(i)).c_str(), ".DAT");
            ASSERT_NE(h, nullptr);
            res.Load(h);
            EXPECT_EQ(Data(h), Text("archived " + std::to_string(i)));
        }
        for (int i = 0; i < c.loose; i++) {
            RESHANDLE h = res.Lookup(("L" + std::to_string(i)).c_str(), ".DAT");
            ASSERT_NE(h, nullptr);
            res.Load(h);
            EXPECT_EQ(Data(h), Text("loose " + std::to_string(i)));
        }
    }
}

TEST_F(ResourceTest, LooseFilesReplaceArchiveEntries) {
    std::string archive = Archive(
        {0x0100,
         16,
         -1,
         {{"FOG", ".FLU", Text("archived fog")}, {"PAL", ".PAL", Text("archived palette")}}});
    std::filesystem::create_directories(dir / "ext/SUBDIR");
    WriteText(dir / "ext/fog.flu", "loose");
    WriteText(dir / "ext/NEW.TLU", "new table");
    WriteText(dir / "ext/NOEXT", "plain");

    Resource res;
    std::string trace;
    {
        DebugCapture debug(dir / "debug.txt");
        // The pattern *.* also takes NOEXT, which has no dot, as DOS does. Matching fog.flu with
        // the archived FOG.FLU turns that entry into an external one with the size of the file, 5
        // bytes.
        res.Init(archive.c_str(), (dir / "ext/*.*").c_str());
        RESHANDLE fog = res.Lookup("fOG", ".fLU");
        ASSERT_NE(fog, nullptr);
        EXPECT_EQ(+fog->flags, kDictUsed | kDictExternal);
        EXPECT_EQ(res.Size(fog), 5u);
        res.Load(fog);
        EXPECT_EQ(Data(fog), Text("loose"));
        trace = debug.Text();
    }
    // The single line shows that Init only records loose files and that Load reads them. The name
    // in it is built from the upper-case key, not from the spelling on disk.
    EXPECT_EQ(trace, "Reading external resource file: " + dir.path() + "/ext/FOG.FLU\r\n");

    RESHANDLE pal = res.Lookup("PAL", ".PAL");
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(+pal->flags, kDictUsed);
    res.Load(pal);
    EXPECT_EQ(Data(pal), Text("archived palette"));

    RESHANDLE added = res.Lookup("NEW", ".TLU");
    ASSERT_NE(added, nullptr);
    res.Load(added);
    EXPECT_EQ(Data(added), Text("new table"));
    RESHANDLE plain = res.Lookup("NOEXT", "");
    ASSERT_NE(plain, nullptr);
    res.Load(plain);
    EXPECT_EQ(Data(plain), Text("plain"));

    EXPECT_EQ(res.Lookup("SUBDIR", ""), nullptr);  // folders are not resources
    // Two archived entries plus NEW.TLU and NOEXT; the loose fog took over an existing slot and
    // did not add one.
    EXPECT_EQ(res.DictEntries(), 4);
}

TEST_F(ResourceTest, PatternChoosesTheLooseFiles) {
    WriteText(dir / "A.PAL", "a");
    WriteText(dir / "B.PLU", "b");
    Resource res;
    res.Init(nullptr, (dir / "*.PAL").c_str());
    EXPECT_NE(res.Lookup("A", ".PAL"), nullptr);
    EXPECT_EQ(res.Lookup("B", ".PLU"), nullptr);
    EXPECT_EQ(res.DictEntries(), 1);
}

TEST_F(ResourceTest, MissingLooseFileIsReported) {
    WriteText(dir / "FOG.FLU", "fog");
    Resource res;
    res.Init(nullptr, (dir / "*.*").c_str());
    RESHANDLE h = res.Lookup("FOG", ".FLU");
    ASSERT_NE(h, nullptr);
    // The file is removed after Init has recorded it and before its first read, so the handle is
    // valid but opening fails with error 2, no such file.
    std::filesystem::remove(dir / "FOG.FLU");
    EXPECT_REPORT(res.Load(h), "Error reading external resource \\(2\\)");
}

TEST_F(ResourceTest, ExternalKeysNeverReachOutsideTheFolder) {
    // Every target exists, so only the key check keeps them from being read.
    std::filesystem::create_directories(dir / "work/SUB");
    WriteText(dir / "X.DAT", "outside");
    WriteText(dir / "work/SUB/X.DAT", "below");
    WriteText(dir / "work/X.DAT", "inside");
    const uint32_t external = kDictUsed | kDictExternal;
    // The size of each entry equals the length of the file its path would reach, 7 for outside, 5
    // for below and 6 for inside. A refusal can therefore not be due to a wrong size.
    std::string archive = Archive({0x0100,
                                   16,
                                   -1,
                                   {{"../X", ".DAT", Text("1234567"), external},
                                    {"..\\X", ".DAT", Text("1234567"), external},
                                    {"SUB/X", ".DAT", Text("12345"), external},
                                    {"SUB\\X", ".DAT", Text("12345"), external},
                                    {"X", ".DAT", Text("123456"), external}}});
    // Without a pattern for loose files, external entries are looked for in the current directory,
    // so from here ../X.DAT would lead to the file above.
    ChangeDir cd(dir / "work");
    Resource res;
    res.Init(archive.c_str(), nullptr);
    for (const char* name : {"../X", "..\\X", "SUB/X", "SUB\\X"}) {
        SCOPED_TRACE(name);
        RESHANDLE h = res.Lookup(name, ".DAT");
        ASSERT_NE(h, nullptr);
        EXPECT_REPORT(res.Load(h), "Error reading external resource \\(2\\)");
    }
    RESHANDLE plain = res.Lookup("X", ".DAT");
    ASSERT_NE(plain, nullptr);
    res.Load(plain);
    EXPECT_EQ(Data(plain), Text("inside"));
}

TEST_F(ResourceTest, FileNameRefusesPathsInKeys) {
    struct Case {
        const char* name;
        const char* type;
        const char* text;
        bool plain;
    } cases[] = {
        {"FOG", ".FLU", "FOG.FLU", true}, {"GAMMATAB", ".DAT", "GAMMATAB.DAT", true},
        {"NOEXT", "", "NOEXT", true},     {"..", "", "..", false},
        {"A.", ".B", "A..B", false},      {"A/B", ".C", "A/B.C", false},
        {"A\\B", ".C", "A\\B.C", false},  {"C:X", ".DAT", "C:X.DAT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RES_ALIAS key;
        Resource::MakeAlias(&key, c.name, c.type);
        // Room for 8 characters of name, 4 of type and the terminator; GAMMATAB.DAT fills it
        // completely. The text is written even when the key is refused, so it can be used in a
        // message.
        char out[13];
        EXPECT_EQ(Resource::FileName(key, out), c.plain);
        EXPECT_STREQ(out, c.text);
    }
}

// Loading, locking and the purge list

TEST_F(ResourceTest, DataOutsideTheArchiveIsNeverRead) {
    // The first range starts inside the small file and runs past its end. The others overflow 32
    // bits when added: 0xFFFFFFF0 + 0x20 wraps to 0x10, and 18 + 0xFFFFFFFE also wraps to 16,
    // which a plain comparison of the sum would accept.
    struct Case {
        uint32_t offset, size;
    } cases[] = {{600, 100}, {0xFFFFFFF0u, 0x20}, {18, 0xFFFFFFFEu}, {0xFFFFFFFFu, 0xFFFFFFFEu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " + " << c.size);
        ResetList();
        Resource res;
        res.Init(
            Archive({0x0100, 16, -1, {{"BAD", ".DAT", Text("tiny"), kDictUsed, c.offset, c.size}}})
                .c_str(),
            nullptr);
        RESHANDLE h = res.Lookup("BAD", ".DAT");
        ASSERT_NE(h, nullptr);
        EXPECT_REPORT(res.Load(h), "Error loading resource!");
        // Load failed in a child process, so the entry is still unloaded here and Lock has to try
        // the read itself.
        EXPECT_REPORT(res.Lock(h), "Error loading resource!");
    }
}

TEST_F(ResourceTest, LoadReadsOnceUntilEvicted) {
    std::string archive = Archive({0x0100, 16, -1, {{"DATA", ".BIN", Text("first")}}});
    Resource res;
    res.Init(archive.c_str(), nullptr);
    RESHANDLE h = res.Lookup("DATA", ".BIN");
    void* p = res.Load(h);
    {
        std::fstream f(archive, std::ios::in | std::ios::out | std::ios::binary);
        // The data of the first item starts right behind the 18-byte header. The new text has the
        // same length, so the dictionary stays valid and only a second read from disk can reveal
        // the change.
        f.seekp(18);
        f.write("later", 5);
    }
    EXPECT_EQ(res.Load(h), p);
    EXPECT_EQ(Data(h), Text("first"));

    FillHeap();
    void* block = Resource::Alloc(5);  // evicts the only cached entry
    EXPECT_EQ(+h->ptr, nullptr);
    EXPECT_TRUE(List().empty());
    // Gives back the space that the evicted entry had occupied. The heap is full and the list is
    // empty, so Load would otherwise find neither a free block nor anything to evict.
    Resource::Free(block);
    res.Load(h);
    EXPECT_EQ(Data(h), Text("later"));
}

TEST_F(ResourceTest, LocksCount) {
    Resource res;
    res.Init(Archive({0x0100, 16, -1, {{"PAL", ".PAL", Text("palette")}}}).c_str(), nullptr);
    RESHANDLE h = res.Lookup("PAL", ".PAL");
    void* p = res.Load(h);
    EXPECT_EQ(List(), std::vector<CACHENODE*>{h});

    EXPECT_EQ(res.Lock(h), p);  // a cached entry leaves the list
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(res.Lock(h), p);
    EXPECT_EQ(+h->lockCount, 2u);
    // Only the last of the two unlocks puts the entry back on the list; until then it must not be
    // open to eviction.
    res.Unlock(h);
    EXPECT_EQ(+h->lockCount, 1u);
    EXPECT_TRUE(List().empty());
    res.Unlock(h);
    EXPECT_EQ(+h->lockCount, 0u);
    EXPECT_EQ(+Resource::purgeHead.prev, h);
    res.Unlock(h);  // without a lock: nothing changes
    EXPECT_EQ(+h->lockCount, 0u);
    EXPECT_EQ(List(), std::vector<CACHENODE*>{h});
    EXPECT_EQ(Data(h), Text("palette"));
}

TEST_F(ResourceTest, LockOfAnEntryNotCachedReadsIt) {
    Resource res;
    res.Init(Archive({0x0100, 16, -1, {{"PAL", ".PAL", Text("palette")}}}).c_str(), nullptr);
    RESHANDLE h = res.Lookup("PAL", ".PAL");
    res.Lock(h);
    EXPECT_EQ(+h->lockCount, 1u);
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(Data(h), Text("palette"));
}

TEST_F(ResourceTest, HandleChecks) {
    Resource res;
    res.Init(Archive({0x0100, 16, -1, {{"PAL", ".PAL", Text("palette")}}}).c_str(), nullptr);
    RESHANDLE h = res.Lookup("PAL", ".PAL");
    EXPECT_ASSERTION(res.Load(nullptr), "h != NULL");
    EXPECT_ASSERTION(res.Lock(nullptr), "h != NULL");
    EXPECT_ASSERTION(res.Unlock(nullptr), "h != NULL");
    // The entry has not been loaded at this point, which is what this check needs.
    EXPECT_ASSERTION(res.Unlock(h), "h->ptr != NULL");
    EXPECT_ASSERTION(Resource::Alloc(0), "nSize != NULL");
}

TEST_F(ResourceTest, LoadMovesAnEntryToTheNewestEnd) {
    Resource res;
    res.Init(
        Archive({0x0100,
                 16,
                 -1,
                 {{"A", ".DAT", Text("a")}, {"B", ".DAT", Text("b")}, {"C", ".DAT", Text("c")}}})
            .c_str(),
        nullptr);
    RESHANDLE a = res.Lookup("A", ".DAT"), b = res.Lookup("B", ".DAT"), c = res.Lookup("C", ".DAT");
    res.Load(a);
    res.Load(b);
    res.Load(c);
    EXPECT_EQ(List(), (std::vector<CACHENODE*>{a, b, c}));
    // The data is already cached, so this only relinks the entry as the newest. That makes the
    // list run by last use, not by first load.
    res.Load(a);
    EXPECT_EQ(List(), (std::vector<CACHENODE*>{b, c, a}));
    res.Lock(b);
    res.Load(b);  // a locked entry stays off the list
    EXPECT_EQ(List(), (std::vector<CACHENODE*>{c, a}));
}

TEST_F(ResourceTest, EvictsOldestFirstAcrossResourcesAndOtherNodes) {
    Bytes block(1000);
    RffImage image{0x0100, 16, -1, {}};
    for (const char* name : {"A", "B", "C", "L"}) {
        std::fill(block.begin(), block.end(), uint8_t(name[0]));
        image.items.push_back({name, ".DAT", block});
    }
    Resource res;
    res.Init(Archive(image).c_str(), nullptr);
    RESHANDLE a = res.Lookup("A", ".DAT"), b = res.Lookup("B", ".DAT");
    RESHANDLE c = res.Lookup("C", ".DAT"), l = res.Lookup("L", ".DAT");
    // The node lives on the stack and is linked into the shared list, so it has to be unlinked
    // before the test ends. The allocation of 2000 bytes does that by evicting it.
    CACHENODE tile{};  // a cache node of another owner, as the tile store links them
    res.Load(a);
    res.Load(b);
    tile.ptr = Resource::Alloc(1000);
    Resource::AddMRU(&tile);
    // Locking loads L between the tile's block and C's. It stays in memory but off the list, and
    // being immovable it keeps C's space from joining the space freed before it.
    res.Lock(l);
    res.Load(c);
    EXPECT_EQ(List(), (std::vector<CACHENODE*>{a, b, &tile, c}));
    FillHeap();

    // One block of the same size: the oldest alone makes room.
    EXPECT_NE(Resource::Alloc(1000), nullptr);
    EXPECT_EQ(+a->ptr, nullptr);
    EXPECT_NE(+b->ptr, nullptr);
    EXPECT_EQ(List(), (std::vector<CACHENODE*>{b, &tile, c}));

    // Twice that: B alone is too small, B merged with the tile's block fits.
    EXPECT_NE(Resource::Alloc(2000), nullptr);
    EXPECT_EQ(+b->ptr, nullptr);
    EXPECT_EQ(+tile.ptr, nullptr);
    ASSERT_NE(+c->ptr, nullptr);
    EXPECT_EQ(List(), std::vector<CACHENODE*>{c});

    // The locked entry is never taken.
    EXPECT_REPORT(Resource::Alloc(3000), "Out of memory!");
    // The failed allocation ran in a child process, so whatever it evicted there is still present
    // here, C included.
    ASSERT_NE(+l->ptr, nullptr);
    EXPECT_EQ(Data(l), Bytes(1000, 'L'));
    EXPECT_EQ(Data(c), Bytes(1000, 'C'));
}

TEST_F(ResourceTest, FlushDropsDataAndLocks) {
    Resource res;
    res.Init(
        Archive({0x0100, 16, -1, {{"A", ".DAT", Text("a")}, {"B", ".DAT", Text("b")}}}).c_str(),
        nullptr);
    RESHANDLE a = res.Lookup("A", ".DAT"), b = res.Lookup("B", ".DAT");
    res.Lock(a);
    res.Lock(a);
    res.Load(b);
    // Flushing works on a locked entry too and drops both locks at once. This entry is not on the
    // list, so B must stay linked; flushing B next has to unlink it.
    Resource::Flush(a);
    EXPECT_EQ(+a->ptr, nullptr);
    EXPECT_EQ(+a->lockCount, 0u);
    EXPECT_EQ(List(), std::vector<CACHENODE*>{b});
    Resource::Flush(b);
    EXPECT_EQ(+b->ptr, nullptr);
    EXPECT_TRUE(List().empty());
    res.Load(a);
    EXPECT_EQ(Data(a), Text("a"));
}

TEST_F(ResourceTest, OpeningLocksBeforeItPreloads) {
    // External archive entries leave a trace of the order in which they are read.
    const uint32_t kLoaded = kDictUsed | kDictExternal | kDictPreload;
    const uint32_t kLocked = kDictUsed | kDictExternal | kDictPrelock;
    // Names chosen so that the preloaded entry sits in an earlier slot.
    std::string loadName, lockName;
    // Looks for a name that hashes to one of slots 0 to 7. The slot is then at most 7, so the next
    // loop, which wants one above loadedSlot + 1, still has at least slots 9 to 15 to hit.
    for (int i = 0; loadName.empty(); i++)
        if (RffSlot(RffKey("LOAD" + std::to_string(i), ".DAT"), 16) < 8)
            loadName = "LOAD" + std::to_string(i);
    uint32_t loadedSlot = RffSlot(RffKey(loadName, ".DAT"), 16);
    for (int i = 0; lockName.empty(); i++)
        if (RffSlot(RffKey("LOCK" + std::to_string(i), ".DAT"), 16) > loadedSlot + 1)
            lockName = "LOCK" + std::to_string(i);
    WriteText(dir / (loadName + ".DAT"), "loaded");
    WriteText(dir / (lockName + ".DAT"), "locked");
    // The entry count is given as 4 because UNUSED lacks the used flag, and a count that differs
    // from the used slots is rejected.
    std::string archive =
        Archive({0x0100,
                 16,
                 4,
                 {{loadName, ".DAT", Text("loaded"), kLoaded},
                  {lockName, ".DAT", Text("locked"), kLocked},
                  {"PRE", ".DAT", Text("pre"), kDictUsed | kDictPreload},
                  {"LOCKED", ".DAT", Text("lock"), kDictUsed | kDictPrelock},
                  {"UNUSED", ".DAT", Text("none"), kDictPreload | kDictPrelock}}});
    ChangeDir cd(dir.path());
    Resource res;
    std::string trace;
    {
        DebugCapture debug(dir / "debug.txt");
        res.Init(archive.c_str(), nullptr);
        trace = debug.Text();
    }
    // The preloaded entry comes first in the table, so a single pass over the slots would read it
    // first. The reverse order in the trace shows that all locks are done in a pass before the
    // preloads.
    EXPECT_EQ(trace, "Reading external resource file: " + lockName +
                         ".DAT\r\nReading external resource file: " + loadName + ".DAT\r\n");
    RESHANDLE locked = res.Lookup(lockName.c_str(), ".DAT"),
              loaded = res.Lookup(loadName.c_str(), ".DAT");
    RESHANDLE pre = res.Lookup("PRE", ".DAT"), lock = res.Lookup("LOCKED", ".DAT");
    EXPECT_EQ(+locked->lockCount, 1u);
    EXPECT_EQ(+lock->lockCount, 1u);
    EXPECT_EQ(Data(lock), Text("lock"));
    EXPECT_EQ(Data(pre), Text("pre"));
    // Only the two preloaded entries are listed, as locked ones stay off. Their order depends on
    // the slot where PRE lands, so the test looks for each without assuming a position.
    std::vector<CACHENODE*> list = List();
    EXPECT_EQ(list.size(), 2u);
    EXPECT_NE(std::find(list.begin(), list.end(), loaded), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), pre), list.end());
    EXPECT_EQ(res.Lookup("UNUSED", ".DAT"), nullptr);
}

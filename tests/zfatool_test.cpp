// zfatool, run as a program on a small data set made here; its pictures are
// checked against the editor's own drawing captured headless in this process.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include "artpng.h"
#include "artread.h"
#include "artwriter.h"
#include "engine/art.h"
#include "engine/build.h"
#include "gif.h"
#include "gifframes.h"
#include "globals.h"
#include "import.h"
#include "options.h"
#include "pc/display.h"
#include "rffwrite.h"
#include "screen.h"
#include "testutil.h"
#include "tile.h"
#include "toolkit/inifile.h"
#include "toolkit/resource.h"
#include "toolkit/zheap.h"
#include "zfaedit.h"

namespace {

// Entry i: (i, 3i mod 256, 255 - i).
Bytes GamePalette() {
    // Three bytes an entry, 768 in all. Red and blue of each entry add up to 255, so a colour with
    // another sum is sure to be absent. The import tests rely on this: (1, 2, 3), (90, 10, 200)
    // and (7, 200, 99) give 4, 290 and 106, so each of them needs a closest match.
    Bytes b;
    for (int i = 0; i < 256; i++) {
        Put8(b, uint8_t(i));
        Put8(b, uint8_t(i * 3));
        Put8(b, uint8_t(255 - i));
    }
    return b;
}

// 64 rows; row s moves colour i to i + s * step (255 kept out).
Bytes Shades(int step) {
    Bytes b;
    // 16384 bytes, row after row. Row 0 keeps 0..254 and turns 255 into 0; later rows wrap at 255,
    // so with step 4 colour 250 becomes 258 % 255 = 3 in row 2. No table yields 255, the index the
    // tiles use for holes, so a shaded pixel cannot turn into one.
    for (int row = 0; row < 64; row++)
        for (int i = 0; i < 256; i++) Put8(b, uint8_t((i + row * step) % 255));
    return b;
}

std::vector<RFF_ENTRY> Archive() {
    std::vector<RFF_ENTRY> set;
    for (const char* name : {"TORVE", "WATER", "BEAST"})
        set.push_back({name, ".PAL", GamePalette()});
    // The order of the names sets the tables: NORMAL gets step 1, FLAME 2 and so on up to P3 with
    // 14. A name put in the middle changes every table after it. The tables agree in row 0 and
    // part from row 1 on, so a layer needs some shade to tell one from another.
    int step = 1;
    for (const char* name : {"NORMAL", "FLAME", "COLD", "BEAST", "GRAY", "GRAYISH", "TOMMY",
                             "SPIDER1", "SPIDER2", "SPIDER3", "P0", "P1", "P2", "P3"})
        set.push_back({name, ".PLU", Shades(step++)});
    // 65536 bytes, one row of 256 for each i. The mix is the mean of the two indices rounded down,
    // so 10 and 21 give 15, and the order of the two does not matter.
    Bytes trans;
    for (int i = 0; i < 256; i++)
        for (int j = 0; j < 256; j++) Put8(trans, uint8_t((i + j) / 2));
    set.push_back({"TRANS", ".TLU", trans});
    Bytes gamma;  // level 1 brightens
    // Level 0 changes nothing; level 1 adds 40 and stops at 255, so 0 becomes 40 and everything
    // from 215 up becomes 255. Applied to each component of GamePalette it still keeps all 256
    // colours apart: red separates the entries below 215, blue those from 215 up. WriteDataSet
    // asks for level 1 in the INI.
    for (int level = 0; level < 2; level++)
        for (int i = 0; i < 256; i++) Put8(gamma, uint8_t(level ? std::min(255, i + 40) : i));
    set.push_back({"GAMMA", ".DAT", gamma});
    return set;
}

// The parameters are ordered by how often a test sets them, which is not the order of the struct's
// fields: flags come before zoom here, and angle before shade. The default zoom 0x10000 is 65536
// in the tool's output.
TILE_FRAME Layer(int32_t id, int32_t x, int32_t y, int32_t flags = 0, int32_t zoom = 0x10000,
                 int16_t angle = 0, int8_t shade = 0, uint8_t palookup = 0) {
    // Filled by position, so this list has to follow the order of TILE_FRAME's fields; moving a
    // field there without changing this line would swap values without an error where the types
    // allow it.
    return {id, x, y, zoom, flags, shade, palookup, angle};
}

// Three frames of 5 ticks at (150, 90): turned, mirrored, zoomed, shaded and
// translucent layers, one with a palette lookup of its own.
Bytes Animation() {
    // The header and the frames are built as structs and copied into the byte buffer, which is the
    // file image: header first, frames right after it. Both structs start zeroed, so what is not
    // set below is 0 in the file, and a layer left at tile 0 counts as unused.
    std::vector<uint8_t> b(sizeof(ZFA_HEADER) + 3 * sizeof(FRAME));
    ZFA_HEADER h{};
    memcpy(h.signature, "ZFA\x1A", 4);
    h.version = 0x0200;
    h.nFrames = 3;
    h.ticksPerFrame = 5;
    // 3 frames of 5 ticks. At 120 ticks a second this is 0.125 s, the figure the info test
    // expects.
    h.duration = 15;
    h.x = 150;
    h.y = 90;
    memcpy(b.data(), &h, sizeof h);
    FRAME frames[3] = {};
    frames[0].layers[0] = Layer(1, 0, 0);
    // Slot 1 stays empty between two used ones, as slots 1 to 6 do in frame 2, so code that stops
    // at the first unused layer would lose something here.
    frames[0].layers[2] = Layer(2, 10, -5, kFlagFlipX, 0x18000, 0, 4, 1);
    frames[0].triggerId = 7;
    frames[1].layers[0] = Layer(1, 0, 0, kFlagTopLeft, 0x20000, 300);
    frames[1].layers[1] = Layer(3, -6, 4, kFlagTranslucent, 0x10000, 0, -2);
    frames[1].soundId = 12;
    frames[1].volume = 200;
    frames[1].priority = 3;
    frames[2].layers[0] = Layer(2, 3, 3, kFlagFlipY | kFlagTranslucent | kFlagTranslucent2);
    frames[2].layers[7] = Layer(3, -40, 30, kFlagFlipX | kFlagFlipY, 0x8000, 1536, 10, 9);
    memcpy(b.data() + sizeof h, frames, sizeof frames);
    return b;
}

Bytes Pattern(int w, int h, int seed) {
    Bytes p(size_t(w * h));
    // Gives 2..251, so a plain pixel is never 255 by chance and the holes are exactly those
    // punched by the next loop, at 0, 5, 10 and so on. With seed 1, pixel 1 is 8 % 250 + 2 = 10
    // and pixel 36 is 253 % 250 + 2 = 5.
    for (size_t i = 0; i < p.size(); i++) p[i] = uint8_t((i * 7 + seed) % 250 + 2);
    for (size_t i = 0; i < p.size(); i += 5) p[i] = 255;  // holes
    return p;
}

// Without sub the files go into the test's own folder, where the program runs and finds them
// unasked; with sub they go into a folder below it, which the run then needs named with --data.
// The folder is made if it is not there.
void WriteDataSet(const TempDir& dir, const std::string& sub = "") {
    const std::string at = sub.empty() ? dir.path() : dir / sub;
    std::filesystem::create_directories(at);
    WriteBytes(at + "/TORVE.RFF", rffBuild(Archive()));
    // Tiles 0 to 3. Tile 0 is empty, in keeping with layers that use id 0 for nothing; Animation
    // draws 1, 2 and 3. Their sizes all differ, and 1 and 3 carry a picanm word while 2 has none.
    WriteBytes(at + "/TILES000.ART",
               MakeArt(0, {{0, 0},
                           {12, 9, picanmMake(0, 0, 2, -3, 0), Pattern(12, 9, 1)},
                           {7, 16, 0, Pattern(7, 16, 2)},
                           {20, 5, picanmMake(0, 0, -4, 1, 0), Pattern(20, 5, 3)}}));
    WriteText(at + "/TORVE.INI", "[View]\nGamma = 1\n");
}

// A PNG as 0x00RRGGBB pixels, and whether it was indexed.
struct Picture {
    // Both stay 0 when ReadPng cannot read the file, so a test that checks the size, or indexes
    // the pixels, should check it first.
    int width = 0, height = 0;
    bool indexed = false;
    std::vector<uint32_t> rgb;
};

Picture ReadPng(const std::string& path) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Picture p;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    // libpng's begin call leaves the file's own format here and the next assignment replaces it
    // with the wanted one, so the colour map flag has to be read in between.
    p.indexed = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    image.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE works from the format, so it must come after the change to RGB. The 0 passed
    // below as row stride means rows packed without padding, which is what lets the loop step
    // through the buffer three bytes at a time.
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return p;
    p.width = int(image.width);
    p.height = int(image.height);
    for (size_t i = 0; i < rgb.size(); i += 3)
        p.rgb.push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    return p;
}

// The box takes in x0 and y0 and leaves out x1 and y1, so the result is x1 - x0 wide. Nothing
// checks the box against the picture; callers keep it inside.
Picture Crop(const Picture& p, int x0, int y0, int x1, int y1) {
    Picture out{x1 - x0, y1 - y0, p.indexed, {}};
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) out.rgb.push_back(p.rgb[size_t(y * p.width + x)]);
    return out;
}

// Each test gets a fixture object of its own and with it a fresh folder. The program is run in
// that folder, so relative names in its arguments and files written through dir mean the same
// place.
class ZfatoolTest : public testing::Test {
protected:
    RunResult Run(const std::vector<std::string>& args) {
        return RunProgram(ZFATOOL_PATH, args, dir.path());
    }
    TempDir dir;
};

// The expected text follows from Animation: version word 0x0200 is printed as 2.0, zoom 0x18000 as
// 98304, and flags 0x25 are translucent 0x1, flip-y 0x4 and translucent2 0x20. Unused layers are
// left out, while frames without a trigger or sound still show zeros.
TEST_F(ZfatoolTest, InfoShowsTheHeaderAndEveryUsedLayer) {
    WriteBytes(dir / "ANIM.ZFA", Animation());
    RunResult r = Run({"info", "ANIM.ZFA"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "ANIM.ZFA: version 2.0, 3 frames of 5 ticks, duration 15 ticks (0.125 s), "
              "origin 150,90\n"
              "frame 0: trigger 7, sound 0, volume 0, priority 0\n"
              "  layer 0: tile 1, x 0, y 0, zoom 65536, angle 0, shade 0, palookup 0, flags 0x0\n"
              "  layer 2: tile 2, x 10, y -5, zoom 98304, angle 0, shade 4, palookup 1, flags "
              "0x100 (flip-x)\n"
              "frame 1: trigger 0, sound 12, volume 200, priority 3\n"
              "  layer 0: tile 1, x 0, y 0, zoom 131072, angle 300, shade 0, palookup 0, flags "
              "0x10 (top-left)\n"
              "  layer 1: tile 3, x -6, y 4, zoom 65536, angle 0, shade -2, palookup 0, flags 0x1 "
              "(translucent)\n"
              "frame 2: trigger 0, sound 0, volume 0, priority 0\n"
              "  layer 0: tile 2, x 3, y 3, zoom 65536, angle 0, shade 0, palookup 0, flags 0x25 "
              "(translucent,flip-y,translucent2)\n"
              "  layer 7: tile 3, x -40, y 30, zoom 32768, angle 1536, shade 10, palookup 9, "
              "flags 0x104 (flip-y,flip-x)\n");

    r = Run({"info", "ANIM.ZFA", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind with position 0 can match only at the very start, so this tests how the text begins
    // without searching the rest. The same idiom is used for messages further down.
    EXPECT_EQ(r.out.rfind("{\"file\": \"ANIM.ZFA\", \"version\": 2, \"frames\": 3, "
                          "\"ticksPerFrame\": 5, \"duration\": 15, \"seconds\": 0.125, "
                          "\"origin\": {\"x\": 150, \"y\": 90},\n \"frameList\": [\n",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("{\"frame\": 1, \"trigger\": 0, \"sound\": {\"id\": 12, \"volume\": 200, "
                         "\"priority\": 3}, \"layers\": [\n    {\"layer\": 0, \"tile\": 1, "
                         "\"x\": 0, \"y\": 0, \"zoom\": 131072, \"angle\": 300, \"shade\": 0, "
                         "\"palookup\": 0, \"flags\": 16, \"flagNames\": [\"top-left\"]},\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"flagNames\": [\"translucent\", \"flip-y\", \"translucent2\"]}"),
              std::string::npos);
    // With the end fixed and the braces balanced, output cut short or with an object left open
    // would fail, without spelling out the whole JSON. Counting works because none of the strings
    // in this animation's JSON holds a brace.
    EXPECT_EQ(r.out.substr(r.out.size() - 7), "]}\n ]}\n");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '{'),
              std::count(r.out.begin(), r.out.end(), '}'));
}

// One span that starts at 0 and ends at tick 10 turns into two frames of 5 ticks, each with the
// same layer 0, and 10 ticks are 0.083 s. The first line still gives the version the file has,
// 1.0, though the frames listed are the converted ones.
TEST_F(ZfatoolTest, InfoShowsAVersionOneFileAsTheEditorConvertsIt) {
    ZFA1_HEADER h{};
    memcpy(h.signature, "ZFA\x1A", 4);
    h.version = 0x0100;
    h.nSpans = 1;
    h.length = 10;
    h.x = 30;
    h.y = 40;
    TILE_SPAN span{};
    span.end = 10;
    span.tile = 3;
    span.x = 1;
    span.y = 2;
    span.shade = -3;
    span.palookup = 4;
    Bytes b(sizeof h + sizeof span);
    memcpy(b.data(), &h, sizeof h);
    memcpy(b.data() + sizeof h, &span, sizeof span);
    WriteBytes(dir / "OLD.ZFA", b);
    RunResult r = Run({"info", "OLD.ZFA"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string layer =
        "  layer 0: tile 3, x 1, y 2, zoom 65536, angle 0, shade -3, palookup 4, flags 0x0\n";
    EXPECT_EQ(r.out,
              "OLD.ZFA: version 1.0, 2 frames of 5 ticks, duration 10 ticks (0.083 s), origin "
              "30,40\n"
              "frame 0: trigger 0, sound 0, volume 0, priority 0\n" +
                  layer + "frame 1: trigger 0, sound 0, volume 0, priority 0\n" + layer);
}

TEST_F(ZfatoolTest, BadFilesGiveTheLoadersMessages) {
    // Patches a whole animation: the frame count lies at byte 8 and the ticks at byte 12, after
    // the signature, the version word and two reserved bytes. memcpy is used because a byte buffer
    // is not an array of int32_t. The size then cuts the file, or leaves it whole so that the
    // patched number is the sole fault.
    auto withHeader = [](int32_t frames, int32_t ticks, size_t size) {
        Bytes b = Animation();
        memcpy(&b[8], &frames, 4);
        memcpy(&b[12], &ticks, 4);
        b.resize(size);
        return b;
    };
    const size_t whole = Animation().size();
    // The limits are tried one step outside: 1025 frames against 1024, 32768 ticks against 32767.
    // The 1025 frame file is also far too short for that many, yet the message is about the count,
    // so the count has to be checked before the length. One byte missing at the end already makes
    // a file truncated.
    struct {
        const char* name;
        Bytes file;
        const char* message;
    } cases[] = {
        {"no signature", Bytes{'Z', 'F', 'B', 0x1A, 0, 2}, "ZFA file corrupted"},
        {"shorter than a signature", Bytes{'Z', 'F'}, "ZFA file corrupted"},
        {"header cut", withHeader(3, 5, 20), "ZFA file corrupted"},
        {"frames cut", withHeader(3, 5, whole - 1), "ZFA file truncated"},
        {"negative frame count", withHeader(-1, 5, whole), "ZFA frame count out of range"},
        {"too many frames", withHeader(1025, 5, whole), "ZFA frame count out of range"},
        {"no ticks", withHeader(3, 0, whole), "ZFA ticks per frame out of range"},
        {"too many ticks", withHeader(3, 32768, whole), "ZFA ticks per frame out of range"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / "BAD.ZFA", c.file);
        for (const char* command : {"info", "render"}) {
            RunResult r = Run({command, "BAD.ZFA", "-o", "x.png"});
            // info does not take -o, so the run above would end in a usage error for it; its
            // result is replaced by that of a run with the file name alone.
            if (std::string(command) == "info") r = Run({command, "BAD.ZFA"});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, std::string("zfatool: ") + c.message + "\n");
        }
    }
    RunResult r = Run({"info", "NONE.ZFA"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zfatool: Cannot open NONE.ZFA\n");
    // The contents are good, so this failure comes from the name alone. The run after it gives no
    // extension at all: the .zfa file is found, and the output names it as it was typed.
    WriteBytes(dir / "ANIM.BAK", Animation());
    r = Run({"info", "ANIM.BAK"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zfatool: ANIM.BAK is not a .ZFA file\n");
    WriteBytes(dir / "anim.zfa", Animation());
    r = Run({"info", "anim"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("anim: version 2.0, 3 frames", 0), 0u) << r.out;
    EXPECT_FALSE(FileExists(dir / "x.png"));
}

// Two kinds of failure are kept apart: status 2 for a command line that makes no sense, which also
// prints the hint about --help, and status 1 for a request that is well formed but cannot be met.
// Frame 3 and tick 15 are the first past the end of 3 frames and 15 ticks.
TEST_F(ZfatoolTest, BadRequestsAreErrors) {
    WriteBytes(dir / "ANIM.ZFA", Animation());
    WriteDataSet(dir, "data");
    struct {
        std::vector<std::string> args;
        std::string message;
        int status;
    } cases[] = {
        {{}, "Missing command", 2},
        {{"show", "ANIM.ZFA"}, "Unknown command show", 2},
        {{"info"}, "Missing ZFA file name", 2},
        {{"render", "ANIM.ZFA"}, "render needs -o", 2},
        {{"frames", "ANIM.ZFA"}, "frames needs -d", 2},
        {{"info", "ANIM.ZFA", "--crop"}, "info takes the file name and --json only", 2},
        {{"gif", "ANIM.ZFA", "-o", "a.gif", "--json"}, "--json goes with info and sheet only", 2},
        {{"gif", "ANIM.ZFA", "-o", "a.gif", "--frame", "1"},
         "--frame and --time go with render only",
         2},
        {{"render", "ANIM.ZFA", "-o", "a.png", "--frame", "1", "--time", "2"},
         "Give --frame or --time, not both",
         2},
        {{"render", "ANIM.ZFA", "-o", "a.png", "--scale", "3"}, "Bad scale 3: 1 or 2", 2},
        {{"render", "ANIM.ZFA", "-o", "a.png", "--transparent"},
         "--transparent goes with gif and sheet only",
         2},
        {{"render", "ANIM.ZFA", "-o", "a.png", "--bogus"}, "Invalid switch --bogus", 2},
        {{"render", "ANIM.ZFA", "-o", "a.png", "--frame", "3", "--data", "data"},
         "Bad frame 3: 0 to 2",
         1},
        {{"render", "ANIM.ZFA", "-o", "a.png", "--time", "15", "--data", "data"},
         "Bad time 15: 0 to 14 ticks",
         1},
        {{"render", "ANIM.ZFA", "-o", "a.png"},  // no data here
         "TORVE.RFF not found in " + dir.path() +
             ": run zfatool in the game's data folder or give --data DIR",
         1},
        {{"render", "ANIM.ZFA", "-o", "a.png", "--data", "none"}, "Cannot enter none", 1},
        {{"render", "ANIM.ZFA", "-o", "no/a.png", "--data", "data"}, "Cannot write no/a.png", 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        // Compares the beginning and not the whole, since the hint follows the message when the
        // status is 2. The next check ties the hint to that status in both directions.
        EXPECT_EQ(r.err.rfind(std::string("zfatool: ") + c.message + "\n", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find("Try 'zfatool --help'.") != std::string::npos, c.status == 2);
    }
    // None of the requests may leave anything behind: no picture, and no folder made for no/a.png.
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"ANIM.ZFA", "data"}));
    RunResult r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage:  zfatool info FILE.ZFA", 0), 0u);
    r = Run({"--version"});
    EXPECT_EQ(r.out.rfind("zfatool (TORVE tools) ", 0), 0u);
}

// The editor's start-up on the data in this process, and its picture of each frame.
// The data files are looked for in the data folder without regard to case; the
// first that is missing is named with that folder, and nothing is written.
TEST_F(ZfatoolTest, AMissingDataFileIsNamedWithItsFolder) {
    namespace fs = std::filesystem;
    WriteBytes(dir / "ANIM.ZFA", Animation());
    WriteDataSet(dir, "data");
    const std::string data = dir / "data";
    struct {
        const char* file;
        std::string message;  // empty: found as it stands
    } cases[] = {
        {"TORVE.RFF", "TORVE.RFF not found in " + data +
                          ": run zfatool in the game's data folder or give --data DIR"},
        {"TILES000.ART", "ART files not found (no TILES000.ART in " + data + ")"},
        {"torve.rff", ""},
        {"tiles000.art", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string upper = c.file;
        // The data set is written under upper-case names, so this is the file on disk whatever
        // case the entry is given in.
        for (char& ch : upper) ch = char(toupper(ch));
        const std::string kept = dir / "kept";
        // Moved out of the data folder so that the program cannot come across it there. For the
        // cases that should succeed it is copied back under the lower-case name, which is then the
        // one spelling present.
        fs::rename(data + "/" + upper, kept);
        if (c.message.empty()) fs::copy_file(kept, data + "/" + c.file);
        RunResult r = Run({"render", "ANIM.ZFA", "-o", "a.png", "--data", "data"});
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            fs::remove(data + "/" + c.file);
            fs::remove(dir / "a.png");
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "zfatool: " + c.message + "\n");
        }
        // Put back for the next case, which hides another file and needs this one. The listing
        // after it proves that kept is gone and that a failed run left no a.png.
        fs::rename(kept, data + "/" + upper);
        EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"ANIM.ZFA", "data"}));
    }
}

// The program draws each frame first, as a separate process, and then this process starts the
// editor's code on the same folder and draws the same frames. Scale 2 gives 640 x 400, the size
// the screen is opened with here, so the pixels can be compared one to one.
TEST_F(ZfatoolTest, FramesEqualTheEditorsOwnDrawing) {
    WriteDataSet(dir);
    WriteBytes(dir / "ANIM.ZFA", Animation());
    std::vector<Picture> rendered;
    for (int frame = 0; frame < 3; frame++) {
        const std::string name = "f" + std::to_string(frame) + ".png";
        RunResult r = Run(
            {"render", "ANIM.ZFA", "-o", name, "--scale", "2", "--frame", std::to_string(frame)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, name + "\n");
        rendered.push_back(ReadPng(dir / name));
        EXPECT_TRUE(rendered.back().indexed);
    }
    // Ticks 10 to 14 belong to frame 2, as 14 / 5 = 2; tick 14 is the last one --time accepts for
    // this animation.
    RunResult r = Run({"render", "ANIM.ZFA", "-o", "t.png", "--scale", "2", "--time", "14"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadPng(dir / "t.png").rgb, rendered[2].rgb) << "tick 14 shows frame 2";

    // The names given from here on are relative, so this process has to stand in the data folder
    // before the archive and the INI are opened. The program's own runs did not need it, since Run
    // gives them the folder.
    ChangeDir cd(dir.path());
    // The order matters: the heap must be set before Resource::Alloc takes the edit buffer from
    // it, the archive is opened ahead of the screen start-up, and the INI is read first because
    // its Gamma value is an argument of scrStartup.
    Resource::heap = new ZHeap(32 << 20);
    gSysRes.Init("TORVE.RFF", "*.*");
    IniFile ini("TORVE.INI");
    ASSERT_TRUE(scrStartup(640, 400, ini.GetKeyInt("View", "Gamma", 0)));
    ASSERT_EQ(nTileFiles, 1);
    gZFA = static_cast<EditZFA*>(Resource::Alloc(kEditBufferSize));
    SetZFAName("ANIM.ZFA");
    ASSERT_TRUE(LoadZFA());
    for (int frame = 0; frame < 3; frame++) {
        SCOPED_TRACE(frame);
        // Clears what the frame before left, so each comparison is of one frame alone.
        clearview(0);
        // The first argument is a tick, not a frame number: 0, 5 and 10 are the first ticks of the
        // three frames. The last one, 2, matches the --scale 2 of the program's runs.
        gZFA->Draw(frame * 5, 0, 2);
        scrNextPage();
        const uint32_t* shown = displayLastFrame();
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(rendered[frame].width, 640);
        ASSERT_EQ(rendered[frame].height, 400);
        // A copy of the 640 x 400 pixels, taken after scrNextPage has shown the page just drawn
        // and before the next pass draws again.
        const std::vector<uint32_t> editor(shown, shown + 640 * 400);
        EXPECT_TRUE(rendered[frame].rgb == editor);
        // Two blank pictures would be equal as well; more than 200 pixels unlike the corner show
        // that the comparison was about something.
        EXPECT_GT(
            std::count_if(editor.begin(), editor.end(), [&](uint32_t c) { return c != editor[0]; }),
            200)
            << "something is drawn";
    }
}

// Draws the animation whole and cropped, then finds where the cropped frames lie in the whole ones
// and checks that this box is the tightest one that holds all three.
TEST_F(ZfatoolTest, FramesCropAndScale) {
    WriteDataSet(dir, "data");
    WriteBytes(dir / "ANIM.ZFA", Animation());
    RunResult r = Run({"frames", "ANIM.ZFA", "-d", "out", "--data", "data"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "out/frame0000.png\nout/frame0001.png\nout/frame0002.png\n");
    r = Run({"frames", "ANIM.ZFA", "-d", "cut", "--data", "data", "--crop"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Picture> full, cut;
    for (int f = 0; f < 3; f++) {
        const std::string name = "/frame000" + std::to_string(f) + ".png";
        full.push_back(ReadPng(dir / ("out" + name)));
        cut.push_back(ReadPng(dir / ("cut" + name)));
        ASSERT_EQ(full[f].width, 320);
        ASSERT_EQ(full[f].height, 200);
        r = Run({"render", "ANIM.ZFA", "-o", "one.png", "--data", "data", "--frame",
                 std::to_string(f)});
        ASSERT_EQ(r.status, 0);
        // A frame drawn alone must equal the one written among the others, so nothing of an
        // earlier frame may linger when frames draws them in a row.
        EXPECT_EQ(ReadPng(dir / "one.png").rgb, full[f].rgb);
    }
    // The common box: every pixel outside it is background in every frame.
    const int w = cut[0].width, h = cut[0].height;
    ASSERT_GT(w, 0);
    ASSERT_LT(w, 320);
    // -1 means not found yet and also ends both loops once a place is found. One offset has to fit
    // all three frames together, which is what makes the box a common one; boxes cut separately
    // for each frame would fail to line up.
    int x0 = -1, y0 = -1;
    for (int y = 0; y + h <= 200 && x0 < 0; y++)
        for (int x = 0; x + w <= 320 && x0 < 0; x++)
            if (Crop(full[0], x, y, x + w, y + h).rgb == cut[0].rgb &&
                Crop(full[1], x, y, x + w, y + h).rgb == cut[1].rgb &&
                Crop(full[2], x, y, x + w, y + h).rgb == cut[2].rgb) {
                x0 = x;
                y0 = y;
            }
    ASSERT_GE(x0, 0) << "the cropped frames are parts of the whole ones";
    const uint32_t background = full[0].rgb[0];
    for (const Picture& p : full)
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                if (x < x0 || x >= x0 + w || y < y0 || y >= y0 + h) {
                    ASSERT_EQ(p.rgb[size_t(y * 320 + x)], background) << x << "," << y;
                }
    // Each edge of the box is drawn in some frame.
    auto drawn = [&](int x, int y) {
        for (const Picture& p : full)
            if (p.rgb[size_t(y * 320 + x)] != background) return true;
        return false;
    };
    bool left = false, right = false, top = false, bottom = false;
    // The last column inside the box is x0 + w - 1, and the last row y0 + h - 1. The |= keeps a
    // hit from any pixel along the edge.
    for (int y = y0; y < y0 + h; y++) left |= drawn(x0, y), right |= drawn(x0 + w - 1, y);
    for (int x = x0; x < x0 + w; x++) top |= drawn(x, y0), bottom |= drawn(x, y0 + h - 1);
    EXPECT_TRUE(left && right && top && bottom);
}

// Installed game data is read-only for the users who draw with it.
TEST_F(ZfatoolTest, ReadOnlyTileArtIsEnough) {
    WriteDataSet(dir, "data");
    WriteBytes(dir / "ANIM.ZFA", Animation());
    // The reference picture is drawn while the file can still be written by its owner; the second
    // run must give the same one.
    ASSERT_EQ(Run({"render", "ANIM.ZFA", "-o", "own.png", "--data", "data"}).status, 0);
    const Bytes art = ReadBytes(dir / "data/TILES000.ART");
    ASSERT_EQ(chmod((dir / "data/TILES000.ART").c_str(), 0444), 0);
    // The folder itself is opened to everybody because the other user has to create one.png in it.
    // The tile file stays at 0444, so opening it for writing would fail there.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    RunResult r = RunUnprivileged(
        ZFATOOL_PATH, {"render", "ANIM.ZFA", "-o", "one.png", "--data", "data"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadPng(dir / "one.png").rgb, ReadPng(dir / "own.png").rgb);
    EXPECT_EQ(ReadBytes(dir / "data/TILES000.ART"), art);
}

// An output that names a file the run reads, in any letter case, is refused
// and every file stays as it was.
TEST_F(ZfatoolTest, OutputsThatAreInputsAreRefused) {
    WriteDataSet(dir);
    WriteDataSet(dir, "data");
    WriteBytes(dir / "ANIM.ZFA", Animation());
    // The link's target is relative and is looked up beside the link. Writing to link.png would go
    // through to the animation, although the two names have nothing in common.
    std::filesystem::create_symlink("ANIM.ZFA", dir / "link.png");
    struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"render", "ANIM.ZFA"}, "ANIM.ZFA"},
        {{"render", "ANIM.ZFA"}, "anim.zfa"},
        {{"render", "anim"}, "Anim.Zfa"},
        {{"render", "ANIM.ZFA"}, "link.png"},
        {{"render", "ANIM.ZFA"}, "TORVE.RFF"},
        {{"gif", "ANIM.ZFA"}, "torve.rff"},
        {{"gif", "ANIM.ZFA"}, "TILES000.ART"},
        {{"render", "ANIM.ZFA"}, "torve.ini"},
        {{"render", "ANIM.ZFA", "--data", "data"}, "data/tiles000.art"},
    };
    // Taken once before the runs. Comparing it after each one also catches a file created next to
    // an input under another spelling, such as anim.zfa beside ANIM.ZFA, which the comparisons of
    // contents would miss.
    const std::vector<std::string> names = ListDir(dir.path());
    const Bytes animation = ReadBytes(dir / "ANIM.ZFA"), archive = ReadBytes(dir / "TORVE.RFF"),
                art = ReadBytes(dir / "TILES000.ART"), ini = ReadBytes(dir / "TORVE.INI"),
                dataArt = ReadBytes(dir / "data/TILES000.ART");
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", c.out});
        SCOPED_TRACE(testing::PrintToString(args));
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "zfatool: Cannot write " + c.out + ": it is one of this program's inputs\n");
        // A finished run prints the names of the files it wrote, so a refused one must print none.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ListDir(dir.path()), names);
        EXPECT_EQ(ReadBytes(dir / "ANIM.ZFA"), animation);
        EXPECT_EQ(ReadBytes(dir / "TORVE.RFF"), archive);
        EXPECT_EQ(ReadBytes(dir / "TILES000.ART"), art);
        EXPECT_EQ(ReadBytes(dir / "TORVE.INI"), ini);
        EXPECT_EQ(ReadBytes(dir / "data/TILES000.ART"), dataArt);
    }
    // Another name beside them is written.
    RunResult r = Run({"render", "ANIM.ZFA", "-o", "ANIM.PNG"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadPng(dir / "ANIM.PNG").indexed);
}

TEST(GifDelays, CarryTheRoundingSoTheTotalIsRight) {
    // The delays are the steps between the frames' end times, each end rounded to a hundredth on
    // its own. For 3 frames of 5 ticks the ends are 4.17, 8.33 and 12.5, rounded to 4, 8 and 13,
    // which gives 4, 4, 5. Rounding each delay by itself would give 4, 4, 4 and lose time. A delay
    // of 0 is possible when a tick is shorter than a hundredth.
    struct {
        int32_t frames, ticks;
        std::vector<int32_t> delays;
    } cases[] = {
        {3, 5, {4, 4, 5}},     // 4.17 cs each, 12.5 in all
        {4, 1, {1, 1, 1, 0}},  // 0.83 cs each, 3.33 in all
        {2, 120, {100, 100}}, {6, 6, {5, 5, 5, 5, 5, 5}}, {0, 5, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " x " << c.ticks);
        EXPECT_EQ(gifDelays(c.frames, c.ticks), c.delays);
    }
    // Over 1024 frames of 7 ticks an error in each delay would add up. The total must be 7168
    // ticks turned into hundredths and rounded once: 716860 / 120 = 5973.
    const std::vector<int32_t> long_ = gifDelays(1024, 7);
    EXPECT_EQ(std::accumulate(long_.begin(), long_.end(), 0), (1024 * 7 * 100 + 60) / 120);
}

TEST_F(ZfatoolTest, GifReadsBackWithItsFramesAndDelays) {
    // The identifier of the application extension that makes a GIF loop is 11 characters long; the
    // search stops at kLoop + 11 to leave out the string's closing zero, which the file need not
    // have there.
    static const char kLoop[] = "NETSCAPE2.0";
    WriteDataSet(dir, "data");
    WriteBytes(dir / "ANIM.ZFA", Animation());
    ASSERT_EQ(Run({"frames", "ANIM.ZFA", "-d", "out", "--data", "data", "--crop"}).status, 0);
    for (bool transparent : {false, true}) {
        SCOPED_TRACE(transparent);
        std::vector<std::string> args = {"gif",    "ANIM.ZFA", "-o",    "a.gif",
                                         "--data", "data",     "--crop"};
        if (transparent) args.push_back("--transparent");
        RunResult r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "a.gif\n");

        const Bytes file = ReadBytes(dir / "a.gif");
        EXPECT_NE(std::search(file.begin(), file.end(), kLoop, kLoop + 11), file.end())
            << "the looping extension";
        GifFrames gif;
        ASSERT_TRUE(ReadGifFrames(dir / "a.gif", &gif));
        ASSERT_EQ(gif.frames.size(), 3u);
        std::set<uint32_t> shown;
        for (const std::vector<uint32_t>& frame : gif.frames)
            shown.insert(frame.begin(), frame.end());
        // The marker for transparent pixels is not a colour and must not count towards the size of
        // the table.
        shown.erase(GifFrames::kClear);
        // A GIF colour table holds a power of two entries. The size expected is the smallest one
        // with room for the colours shown and one entry more, in both runs: 31 colours fit in 32,
        // while 32 colours need 64. The format ends at 256, hence the min.
        int table = 2;
        while (table < int(shown.size()) + 1) table *= 2;
        EXPECT_EQ(gif.colors, std::min(table, 256)) << "only the colours used";
        EXPECT_EQ(gif.delays, std::vector<int>({4, 4, 5}));
        for (int f = 0; f < 3; f++) {
            SCOPED_TRACE(f);
            const Picture png = ReadPng(dir / ("out/frame000" + std::to_string(f) + ".png"));
            ASSERT_EQ(gif.width, png.width);
            ASSERT_EQ(gif.height, png.height);
            // Translucent layers over a transparent background blend with
            // black, as they do over the editor's.
            const uint32_t background = png.rgb[0];
            size_t differ = 0, clear = 0;
            for (size_t i = 0; i < png.rgb.size(); i++) {
                const uint32_t shown = gif.frames[size_t(f)][i];
                const bool isClear = shown == GifFrames::kClear;
                clear += isClear;
                // A transparent pixel is right where the PNG has background, and any other pixel
                // must have the PNG's colour. An undrawn pixel may thus come out either way here;
                // the check on clear below settles that transparent pixels occur in each frame
                // with --transparent and in none without it.
                differ += isClear ? png.rgb[i] != background : shown != png.rgb[i];
            }
            EXPECT_EQ(differ, 0u);
            EXPECT_EQ(clear > 0, transparent);
        }
    }
}

// --- The text form

// Every field at its ends, every flag bit, reserved bytes, a version word and a
// stored duration of its own, and unused layers that hold something.
Bytes Extreme() {
    std::vector<uint8_t> b(sizeof(ZFA_HEADER) + 3 * sizeof(FRAME));
    ZFA_HEADER h{};
    memcpy(h.signature, "ZFA\x1A", 4);
    // The upper byte still says version 2, but the word is not the 0x0200 a fresh file has, so the
    // JSON has to carry it separately, as 767.
    h.version = 0x02FF;
    h.reserved1[0] = 0xAB;
    h.reserved1[1] = 0xCD;
    h.nFrames = 3;
    h.ticksPerFrame = 32767;
    // Does not agree with 3 frames of 32767 ticks, so it cannot be worked out again from the other
    // fields and has to be stored in the JSON as it is.
    h.duration = -7;
    h.x = INT32_MIN;
    h.y = INT32_MAX;
    for (int i = 0; i < 8; i++) h.reserved2[i] = uint8_t(i + 1);
    memcpy(b.data(), &h, sizeof h);
    FRAME frames[3] = {};
    frames[0].triggerId = INT32_MIN;
    frames[0].soundId = INT32_MAX;
    frames[0].priority = 255;
    frames[0].reserved[0] = 0xFF;
    frames[0].reserved[1] = 1;
    frames[0].layers[0] = Layer(INT32_MAX, INT32_MIN, INT32_MAX, -1, INT32_MIN, 2047, -128, 255);
    // Tile 0 makes this layer unused, yet it has an x of 5, and the bytes would be lost if unused
    // layers were dropped. The layer in slot 7 is the like with a negative tile, below the 1 that
    // the JSON asks of a layer in use.
    frames[0].layers[3] = Layer(0, 5, 0);
    frames[0].layers[7] = Layer(-3, -1, 2, 0x1FF, 0, 1, 127, 1);
    // Frame 1 is left all zero between two filled ones, so a frame with nothing in it is covered
    // too.
    frames[2].layers[1] = Layer(1, 0, 0, 0x1FF, 0, 0, 127, 0);
    frames[2].volume = 255;
    memcpy(b.data() + sizeof h, frames, sizeof frames);
    return b;
}

TEST_F(ZfatoolTest, JsonComesBackByteForByte) {
    // The demo's animations, the version-1 ones as the editor converts them.
    ASSERT_EQ(RunProgram(MAKEZFA_PATH, {dir.path()}, dir.path()).status, 0);
    // The conversion keeps each version 1 original with the extension .BAK; the second part of the
    // test takes them up again.
    ASSERT_EQ(RunProgram(ZFAEDIT_PATH, {"-c", "*.zfa"}, dir.path()).status, 0);
    // A header with no frames behind it. The count at byte 8 is set to 0 while the duration still
    // says 15, so this file also has a stored duration that its frames do not explain.
    Bytes empty = Animation();
    empty.resize(sizeof(ZFA_HEADER));
    memset(&empty[8], 0, 4);
    WriteBytes(dir / "EMPTY.ZFA", empty);
    WriteBytes(dir / "ANIM.ZFA", Animation());
    WriteBytes(dir / "EXTREME.ZFA", Extreme());
    // The list is made before the loop starts, so OUT.ZFA, which the loop writes, is not among the
    // files it goes through.
    std::vector<std::string> names;
    for (const std::string& name : ListDir(dir.path()))
        if (name.size() > 4 && name.substr(name.size() - 4) == ".ZFA") names.push_back(name);
    EXPECT_GE(names.size(), 7u) << "the demo's four and the three made here";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        RunResult r = Run({"info", name, "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        WriteText(dir / "a.json", r.out);
        r = Run({"create", "OUT.ZFA", "--from", "a.json"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "OUT.ZFA\n");
        // Equality of bytes and not of meaning: reserved bytes, odd flag bits and unused layers
        // all have to survive the way through text.
        EXPECT_EQ(ReadBytes(dir / "OUT.ZFA"), ReadBytes(dir / name));
    }
    EXPECT_TRUE(FileExists(dir / "OUT.BAK")) << "the file replaced is kept";

    // A version-1 file's JSON is the animation as the editor converts it.
    for (const char* name : {"TORCH", "DOOR", "SPARK"}) {
        SCOPED_TRACE(name);
        // Copied to a .ZFA name because info refuses any other extension. V1.ZFA is used for all
        // three files, hence the overwriting.
        std::filesystem::copy_file(dir / (std::string(name) + ".BAK"), dir / "V1.ZFA",
                                   std::filesystem::copy_options::overwrite_existing);
        RunResult r = Run({"info", "V1.ZFA", "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The first version key in the text must be the one that says 1. The JSON thus names the
        // file's own version, while the frames in it are converted and create must write just what
        // the editor's conversion wrote.
        ASSERT_EQ(r.out.find("\"version\": 1,"), r.out.find("\"version\"")) << r.out;
        WriteText(dir / "a.json", r.out);
        ASSERT_EQ(Run({"create", "OUT.ZFA", "--from", "a.json"}).status, 0);
        EXPECT_EQ(ReadBytes(dir / "OUT.ZFA"), ReadBytes(dir / (std::string(name) + ".ZFA")));
    }

    // Only what a fresh save would not write is added to the JSON.
    const std::string plain = Run({"info", "ANIM.ZFA", "--json"}).out;
    for (const char* field : {"versionWord", "storedDuration", "reserved", "unusedLayers"})
        EXPECT_EQ(plain.find(field), std::string::npos) << field;
    const std::string extreme = Run({"info", "EXTREME.ZFA", "--json"}).out;
    // 767 is 0x02FF, and 171 and 205 are 0xAB and 0xCD. Both reserved fields of the header share
    // one list, the two bytes of reserved1 first and then the eight of reserved2.
    EXPECT_NE(extreme.find("\"versionWord\": 767, \"storedDuration\": -7, \"reserved\": [171, "
                           "205, 1, 2, 3, 4, 5, 6, 7, 8]}"),
              std::string::npos)
        << extreme;
    EXPECT_NE(extreme.find("\"unusedLayers\": [\n    {\"layer\": 3, \"tile\": 0, \"x\": 5,"),
              std::string::npos)
        << extreme;
}

// Text saved by an editor that begins it with a byte order mark, and with
// Windows line ends, gives the same file.
TEST_F(ZfatoolTest, JsonFromAWindowsEditorComesBack) {
    WriteBytes(dir / "ANIM.ZFA", Animation());
    std::string text = "\xEF\xBB\xBF";
    // The loop runs over a member of a temporary result; binding that member directly keeps the
    // whole result alive until the loop ends. Text returned by a function called on the temporary
    // would not be kept that way.
    for (const char c : Run({"info", "ANIM.ZFA", "--json"}).out)
        text += c == '\n' ? "\r\n" : std::string(1, c);
    WriteText(dir / "a.json", text);
    const RunResult r = Run({"create", "OUT.ZFA", "--from", "a.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir / "OUT.ZFA"), Animation());
}

// An angle outside the editor's 0..2047 is the file's all the same: its JSON
// comes back as it was.
TEST_F(ZfatoolTest, JsonKeepsAnyAngleTheFileHolds) {
    for (const int16_t angle :
         {int16_t(-1), int16_t(2048), int16_t(4096), int16_t(INT16_MIN), int16_t(INT16_MAX)}) {
        SCOPED_TRACE(angle);
        Bytes file = Animation();
        TILE_FRAME layer;
        // Layer 0 of frame 1, the one with angle 300 in Animation: past the header, past one whole
        // frame and past the fields that come before the layers. The layer is copied out and back
        // because the buffer is plain bytes.
        const size_t at = sizeof(ZFA_HEADER) + sizeof(FRAME) + offsetof(FRAME, layers);
        memcpy(&layer, &file[at], sizeof layer);
        layer.angle = angle;
        memcpy(&file[at], &layer, sizeof layer);
        WriteBytes(dir / "ANGLE.ZFA", file);
        RunResult r = Run({"info", "ANGLE.ZFA", "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        WriteText(dir / "a.json", r.out);
        r = Run({"create", "OUT.ZFA", "--from", "a.json"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadBytes(dir / "OUT.ZFA"), file);
    }
}

// The line of the first `at` in `text`.
int LineOf(const std::string& text, const std::string& at) {
    const size_t p = text.find(at);
    return p == std::string::npos ? -1
                                  : int(std::count(text.begin(), text.begin() + long(p), '\n')) + 1;
}

TEST_F(ZfatoolTest, BadJsonNamesTheLineAndTheField) {
    WriteBytes(dir / "ANIM.ZFA", Animation());
    const std::string good = Run({"info", "ANIM.ZFA", "--json"}).out;
    // Each case damages the good JSON in one place. The text find is replaced once, at its first
    // occurrence, and at marks the spot in the changed text whose line the message must name. The
    // two can differ: a missing trigger is reported where its frame begins, and a wrong number of
    // frames at frameList.
    struct {
        std::string find, replace, at, message;
    } cases[] = {
        {"\"angle\": 300", "\"angle\": 40000", "\"angle\": 40000",
         "frame 1, layer 0: angle 40000 is outside -32768..32767"},
        {"\"shade\": -2", "\"shade\": -200", "\"shade\": -200",
         "frame 1, layer 1: shade -200 is outside -128..127"},
        {"\"tile\": 2, \"x\": 10", "\"tile\": 0, \"x\": 10", "\"tile\": 0",
         "frame 0, layer 2: tile 0 is outside 1..2147483647"},
        {"\"zoom\": 98304", "\"zoom\": 1.5", "1.5",
         "frame 0, layer 2: zoom must be a whole number"},
        {"\"volume\": 200", "\"volume\": \"loud\"", "loud",
         "frame 1: sound: volume must be a whole number"},
        {"\"trigger\": 7, ", "", "{\"frame\": 0", "frame 0: missing trigger"},
        {"\"layer\": 2", "\"layer\": 0", "\"layer\": 0, \"tile\": 2",
         "frame 0, layer 0: given twice"},
        {"\"layer\": 7", "\"layer\": 8", "\"layer\": 8", "frame 2: layer 8 is outside 0..7"},
        {"\"palookup\": 9", "\"palookup\": 9, \"colour\": 1", "\"colour\"",
         "frame 2, layer 7: unknown field \"colour\""},
        {"\"frames\": 3", "\"frames\": 4", "\"frameList\"", "frameList holds 3 frames, not 4"},
        {"\"ticksPerFrame\": 5", "\"ticksPerFrame\": 0", "\"ticksPerFrame\"",
         "ticksPerFrame 0 is outside 1..32767"},
        {"\"version\": 2", "\"version\": 3", "\"version\"", "version 3 is outside 1..2"},
        {"\"x\": 150,", "\"x\": 150", "\"x\": 150", "expected , or }"},
        {"\"file\"", "\"file\": 1, \"file\"", "\"file\"", "file given twice"},
        {"\"frame\": 2", "\"frame\": 5", "\"frame\": 5", "frame 2: frame 5 is outside 2..2"},
        {"\"priority\": 3}", "\"priority\": 3}, \"reserved\": [1]", "\"reserved\"",
         "frame 1: reserved must hold 2 bytes"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::string text = good;
        const size_t p = text.find(c.find);
        ASSERT_NE(p, std::string::npos);
        // Some of the texts to find are longer than the value they change for this reason: tile 2
        // is also used in frame 2, and the x of 10 pins the match to layer 2 of frame 0.
        text.replace(p, c.find.size(), c.replace);
        WriteText(dir / "a.json", text);
        RunResult r = Run({"create", "NEW.ZFA", "--from", "a.json"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "zfatool: a.json:" + std::to_string(LineOf(text, c.at)) + ": " +
                             c.message + "\n");
        EXPECT_FALSE(FileExists(dir / "NEW.ZFA"));
    }
    // The JSON ends with a line end, so the stray character stands alone on the line after the
    // last one.
    WriteText(dir / "a.json", good + "@");
    EXPECT_EQ(
        Run({"create", "NEW.ZFA", "--from", "a.json"}).err,
        "zfatool: a.json:" + std::to_string(LineOf(good + "@", "@")) + ": text after the end\n");
    EXPECT_EQ(Run({"create", "NEW.ZFA", "--from", "none.json"}).err,
              "zfatool: Cannot open none.json\n");
    EXPECT_EQ(Run({"create", "NEW.ZFA"}).status, 2);
    EXPECT_FALSE(FileExists(dir / "NEW.ZFA"));
}

// --- Import

// A PNG of RGBA pixels, row by row.
void WriteRgbaPng(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba) {
    // An ASSERT that fails in here leaves this function and not the test that called it; the test
    // goes on and fails again at the import. The zero stride stands for rows packed without gaps.
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr));
}

// The tiles of an ART file.
std::vector<TILE> ArtTiles(const std::string& path, ARTHEADER* header) {
    // The pixels of each tile come column by column, the way ART files store them, so tests that
    // compare them with a picture have to turn it. EXPECT is used because ASSERT can only be used
    // in a function that returns nothing. The header is handed back through the pointer.
    const Bytes file = ReadBytes(path);
    std::vector<TILE> tiles;
    std::string message;
    EXPECT_TRUE(
        ParseArt(path.c_str(), file.data(), file.size(), header, true, &tiles, nullptr, &message))
        << message;
    return tiles;
}

ZFA_HEADER HeaderOf(const Bytes& zfa) {
    ZFA_HEADER h{};
    // A file shorter than a header fills what it can and the rest stays zero, so the checks that
    // follow fail on values and not by reading past the end.
    memcpy(&h, zfa.data(), std::min(zfa.size(), sizeof h));
    return h;
}

FRAME FrameOf(const Bytes& zfa, int f) {
    FRAME frame{};
    // Reads without checking the length: f must be below the number of frames in the file, which
    // the caller has to make sure of first.
    memcpy(&frame, zfa.data() + sizeof(ZFA_HEADER) + size_t(f) * sizeof(FRAME), sizeof frame);
    return frame;
}

// Three frames without translucent layers, which gif --transparent shows as
// they are drawn.
Bytes Opaque() {
    Bytes b = Animation();
    for (int f = 0; f < 3; f++)
        for (int l = 0; l < kMaxLayers; l++) {
            // Works in place on the file image, where frame f lies f frames past the header. All
            // layers are cleared, used or not; the flips and the other flags stay.
            FRAME* frame = reinterpret_cast<FRAME*>(b.data() + sizeof(ZFA_HEADER)) + f;
            frame->layers[l].flags &= ~(kFlagTranslucent | kFlagTranslucent2);
        }
    return b;
}

// Takes the pictures once round: animation to GIF, GIF to new tiles and a new animation, and that
// drawn again. Nothing may change on the way, so palette, holes, position and timing are all
// covered by one comparison.
TEST_F(ZfatoolTest, AnImportedScreenGifRendersAsTheOriginal) {
    WriteDataSet(dir);
    WriteBytes(dir / "ANIM.ZFA", Opaque());
    ASSERT_EQ(Run({"gif", "ANIM.ZFA", "-o", "a.gif", "--transparent"}).status, 0);
    // TILES001.ART is the next file of the series after the data set's TILES000.ART, so render
    // finds tiles 40 to 42 without being told. With --place screen each picture is taken as a
    // whole 320 x 200 screen and needs no hot spot.
    RunResult r = Run({"import", "a.gif", "-o", "NEW.ZFA", "--art", "TILES001.ART", "--first", "40",
                       "--place", "screen"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "TILES001.ART\nNEW.ZFA\n");
    EXPECT_EQ(r.err, "") << "the GIF's colours are the screen's";
    const ZFA_HEADER h = HeaderOf(ReadBytes(dir / "NEW.ZFA"));
    EXPECT_EQ(h.nFrames, 3);
    EXPECT_EQ(h.ticksPerFrame, 5) << "delays of 4, 4 and 5 hundredths";
    ARTHEADER art;
    EXPECT_EQ(ArtTiles(dir / "TILES001.ART", &art).size(), 3u);
    EXPECT_EQ(art.first, 40);
    for (int f = 0; f < 3; f++) {
        SCOPED_TRACE(f);
        ASSERT_EQ(Run({"render", "ANIM.ZFA", "-o", "a.png", "--frame", std::to_string(f)}).status,
                  0);
        ASSERT_EQ(Run({"render", "NEW.ZFA", "-o", "b.png", "--frame", std::to_string(f)}).status,
                  0);
        const Picture a = ReadPng(dir / "a.png"), b = ReadPng(dir / "b.png");
        ASSERT_EQ(a.rgb.size(), 320u * 200u);
        EXPECT_TRUE(a.rgb == b.rgb);
    }

    // The same from another folder, the screen's colours from --data.
    std::filesystem::create_directory(dir / "work");
    // The GIF alone is copied, so the palette can come from --data and from nowhere else. The
    // results match byte for byte though the ART file has another name.
    std::filesystem::copy_file(dir / "a.gif", dir / "work/a.gif");
    r = RunProgram(ZFATOOL_PATH,
                   {"import", "a.gif", "-o", "NEW.ZFA", "--art", "T.ART", "--first", "40",
                    "--place", "screen", "--data", ".."},
                   dir / "work");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir / "work/NEW.ZFA"), ReadBytes(dir / "NEW.ZFA"));
    EXPECT_EQ(ReadBytes(dir / "work/T.ART"), ReadBytes(dir / "TILES001.ART"));
}

// A picture of w x h whose pixel (x, y) is f(x, y).
template <typename F>
PICTURE MakePicture(int w, int h, F f) {
    PICTURE p{w, h, {}};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) p.pixels.push_back(uint8_t(f(x, y)));
    return p;
}

TEST_F(ZfatoolTest, ImportedPngsKeepOrMapTheirColours) {
    const Bytes game = GamePalette();
    WriteBytes(dir / "GAME.PAL", game);
    // a.png: the game palette, indices kept. b.png: a foreign palette whose
    // entry k is game colour 7k + 3 (mod 255), entry 9 a colour the game lacks.
    Bytes foreign(768);
    // 7 has no factor in common with 255, so entries 0 to 254 get 255 different colours, and none
    // of them is game colour 255. Entry 200 is (1400 + 3) % 255 = 128. The test expects the import
    // to find this number again from the colour alone.
    auto perm = [](int k) { return (k * 7 + 3) % 255; };
    for (int k = 0; k < 256; k++)
        for (int c = 0; c < 3; c++) foreign[size_t(k * 3 + c)] = game[size_t(perm(k) * 3 + c)];
    // Bytes 27 to 29 are entry 9. The row below uses 9 once, which accounts for the one pixel
    // reported for b.png.
    foreign[27] = 1, foreign[28] = 2, foreign[29] = 3;
    const std::vector<uint8_t> row = {0, 1, 2, 255, 4, 5, 6, 7, 8, 9, 200};
    ASSERT_TRUE(artWritePng((dir / "a.png").c_str(), 11, 1, row.data(), game.data(), true));
    ASSERT_TRUE(artWritePng((dir / "b.png").c_str(), 11, 1, row.data(), foreign.data(), true));
    // c.png: true colour, one exact colour, one not, one transparent.
    const std::vector<uint8_t> rgba = {game[150], game[151], game[152], 255, 90, 10,
                                       200,       255,       1,         1,   1,  0,
                                       game[3],   game[4],   game[5],   200};
    WriteRgbaPng(dir / "c.png", 4, 1, rgba);

    RunResult r = Run({"import", "a.png", "b.png", "c.png", "-o", "NEW.ZFA", "--art", "T.ART",
                       "--first", "7", "--palette", "GAME.PAL"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "zfatool: b.png: 1 pixels took the closest colour of GAME.PAL\n"
              "zfatool: c.png: 1 pixels took the closest colour of GAME.PAL\n");
    ARTHEADER art;
    const std::vector<TILE> tiles = ArtTiles(dir / "T.ART", &art);
    ASSERT_EQ(tiles.size(), 3u);
    // The picture is one pixel high, so column order and row order are the same and the row can be
    // compared as it is.
    EXPECT_EQ(tiles[0].pixels, row);
    std::vector<uint8_t> mapped;
    for (uint8_t k : row)
        mapped.push_back(k == 255 ? 255 : k == 9 ? NearestColour(game, 1, 2, 3) : uint8_t(perm(k)));
    EXPECT_EQ(tiles[1].pixels, mapped);
    EXPECT_EQ(tiles[2].pixels,
              (std::vector<uint8_t>{50, NearestColour(game, 90, 10, 200), 255, 1}));
    // Index 255 is a hole. Were it the closest match, the test above would be content with a drawn
    // pixel that vanished.
    EXPECT_NE(NearestColour(game, 90, 10, 200), 255);
}

TEST_F(ZfatoolTest, AGifInAColourTableOfItsOwnIsMappedByColour) {
    const Bytes game = GamePalette();
    WriteBytes(dir / "GAME.PAL", game);
    // Entry k of the GIF's table is game colour 254 - k; entry 3 is not a game colour.
    Bytes table(768);
    for (int k = 0; k < 255; k++)
        for (int c = 0; c < 3; c++) table[size_t(k * 3 + c)] = game[size_t((254 - k) * 3 + c)];
    // Bytes 9 to 11 are entry 3. Entry 255 was left zero by the loops and is the transparent index
    // given to gifWrite.
    table[9] = 7, table[10] = 200, table[11] = 99;
    // Row 0 is 0, 1, 2, 3 and row 1 is 2, 255, 4, 5, so the foreign entry 3 occurs once here; the
    // second picture has it in column 0 of both rows. Together they are the 3 pixels in the
    // message.
    const PICTURE a =
        MakePicture(4, 2, [](int x, int y) { return x == 1 && y == 1 ? 255 : x + 2 * y; });
    const PICTURE b = MakePicture(4, 2, [](int x, int) { return x == 0 ? 3 : 60; });
    ASSERT_TRUE(gifWrite((dir / "a.gif").c_str(), {a, b}, {5, 5}, table, 255));
    RunResult r = Run({"import", "a.gif", "-o", "NEW.ZFA", "--art", "T.ART", "--first", "1",
                       "--palette", "GAME.PAL"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "zfatool: a.gif: 3 pixels took the closest colour of GAME.PAL\n");
    ARTHEADER art;
    const std::vector<TILE> tiles = ArtTiles(dir / "T.ART", &art);
    ASSERT_EQ(tiles.size(), 2u);
    for (int t = 0; t < 2; t++) {
        SCOPED_TRACE(t);
        const PICTURE& p = t == 0 ? a : b;
        std::vector<uint8_t> want;  // column by column
        for (int x = 0; x < 4; x++)
            for (int y = 0; y < 2; y++) {
                const int k = p.pixels[size_t(y * 4 + x)];
                want.push_back(k == 255 ? 255 : k == 3 ? NearestColour(game, 7, 200, 99) : 254 - k);
            }
        EXPECT_EQ(tiles[size_t(t)].pixels, want);
    }
}

TEST_F(ZfatoolTest, ImportPutsTheHotSpotOnTheOrigin) {
    WriteDataSet(dir);
    WriteBytes(dir / "GAME.PAL", GamePalette());
    // Drawn pixels in columns 1..4 and rows 1..3 of 7 x 5, one hole among them.
    const PICTURE p = MakePicture(7, 5, [](int x, int y) {
        return x >= 1 && x <= 4 && y >= 1 && y <= 3 && !(x == 2 && y == 2) ? 20 + x + 5 * y : 255;
    });
    ASSERT_TRUE(artWritePng((dir / "p.png").c_str(), p.width, p.height, p.pixels.data(),
                            GamePalette().data(), true));
    // The hot spot is measured in the whole 7 x 5 picture, before it is cropped: bottom is 7 / 2 =
    // 3 and 5, one past the last row, and center is 3, 2. It is bottom when nothing is given, and
    // a point outside the picture is accepted.
    struct {
        std::vector<std::string> hotspot;
        int hx, hy;
    } cases[] = {
        {{}, 3, 5},
        {{"--hotspot", "bottom"}, 3, 5},
        {{"--hotspot", "center"}, 3, 2},
        {{"--hotspot", "2,1"}, 2, 1},
        {{"--hotspot", "-150,300"}, -150, 300},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.hotspot));
        // All cases write tile 30 into the same ART file, so from the second one on the import
        // needs --replace.
        std::vector<std::string> args = {
            "import", "p.png",     "-o",       "NEW.ZFA",  "--art",  "TILES001.ART", "--first",
            "30",     "--palette", "GAME.PAL", "--origin", "100,80", "--replace"};
        args.insert(args.end(), c.hotspot.begin(), c.hotspot.end());
        RunResult r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        ARTHEADER art;
        const std::vector<TILE> tiles = ArtTiles(dir / "TILES001.ART", &art);
        ASSERT_EQ(tiles.size(), 1u);
        EXPECT_EQ(tiles[0].w, 4) << "cropped to the drawn pixels";
        EXPECT_EQ(tiles[0].h, 3);
        ASSERT_EQ(Run({"render", "NEW.ZFA", "-o", "a.png"}).status, 0);
        const Picture shown = ReadPng(dir / "a.png");
        const uint32_t background = shown.rgb[0];
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) {
                // Turns a screen pixel into a pixel of the whole picture: the origin 100, 80 must
                // show picture pixel hx, hy. With center, screen 100, 80 is pixel 3, 2, which is
                // drawn. With -150, 300 py is at least 220, so nothing of the picture is on the
                // screen and all of it must be background.
                const int px = x - 100 + c.hx, py = y - 80 + c.hy;
                const bool drawn = px >= 0 && px < p.width && py >= 0 && py < p.height &&
                                   p.pixels[size_t(py * p.width + px)] != 255;
                ASSERT_EQ(shown.rgb[size_t(y * 320 + x)] != background, drawn) << x << "," << y;
            }
    }
}

// The delays the GIF writer gives an animation of any speed come back as its
// ticks per frame, one frame each, though they alternate between neighbours.
TEST(GifDelays, ImportKeepsTheTicksPerFrameTheyCameFrom) {
    for (int32_t ticks = 1; ticks <= 40; ticks++) {
        SCOPED_TRACE(ticks);
        std::vector<IMPORT_FRAME> frames;
        // At 1 tick a frame the ten delays are 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, so a delay of 0 must
        // still count as one frame, and the speed can only be told from the delays together.
        for (int32_t delay : gifDelays(10, ticks)) {
            IMPORT_FRAME f;
            // The number of frames so far goes into the pixels, which makes each picture unlike
            // the one before it.
            f.picture = MakePicture(2, 2, [&](int x, int) { return x + int(frames.size()); });
            f.delay = delay;
            frames.push_back(f);
        }
        std::vector<TILE> tiles;
        std::vector<uint8_t> zfa;
        std::string message;
        ASSERT_TRUE(importBuild(frames, IMPORT_OPTIONS{}, &tiles, &zfa, &message)) << message;
        ZFA_HEADER h;
        ASSERT_GE(zfa.size(), sizeof h);
        memcpy(&h, zfa.data(), sizeof h);
        EXPECT_EQ(h.ticksPerFrame, ticks);
        EXPECT_EQ(h.nFrames, 10);
    }
}

TEST_F(ZfatoolTest, GifDelaysSetTheTicksAndRepeatFrames) {
    WriteBytes(dir / "GAME.PAL", GamePalette());
    const PICTURE a = MakePicture(6, 4, [](int x, int y) { return x + y + 1; });
    const PICTURE b = MakePicture(6, 4, [](int x, int) { return x == 2 ? 255 : 40; });
    const PICTURE c = MakePicture(6, 4, [](int, int y) { return 70 + y; });
    // The delays are hundredths: 10 and 30 are 12 and 36 ticks, so at 12 ticks they take 1 and 3
    // frames, and at 6 ticks 2 and 6. Delays of 3 and 7 are 3.6 and 8.4 ticks, taken as one and
    // two frames of 4. A picture equal to the one before shares its tile; the a that comes back
    // after b gets a new one.
    struct {
        std::vector<PICTURE> frames;
        std::vector<int32_t> delays;
        std::vector<std::string> ticks;
        int32_t ticksPerFrame;
        std::vector<int> tiles;  // each frame's tile after the first new one
    } cases[] = {
        {{a, a, b, c}, {10, 10, 30, 10}, {}, 12, {0, 0, 1, 1, 1, 2}},
        {{a, a, b, c}, {10, 10, 30, 10}, {"--ticks", "6"}, 6, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2}},
        {{a, b, a}, {4, 4, 5}, {}, 5, {0, 1, 2}},
        {{c, c}, {3, 7}, {}, 4, {0, 0, 0}},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.delays));
        ASSERT_TRUE(gifWrite((dir / "a.gif").c_str(), k.frames, k.delays, GamePalette(), 255));
        std::vector<std::string> args = {"import",    "a.gif",    "-o",       "NEW.ZFA",
                                         "--art",     "T.ART",    "--first",  "100",
                                         "--palette", "GAME.PAL", "--replace"};
        args.insert(args.end(), k.ticks.begin(), k.ticks.end());
        RunResult r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes zfa = ReadBytes(dir / "NEW.ZFA");
        const ZFA_HEADER h = HeaderOf(zfa);
        EXPECT_EQ(h.ticksPerFrame, k.ticksPerFrame);
        ASSERT_EQ(h.nFrames, int32_t(k.tiles.size()));
        for (int f = 0; f < h.nFrames; f++)
            EXPECT_EQ(FrameOf(zfa, f).layers[0].id, 100 + k.tiles[size_t(f)]) << f;
        ARTHEADER art;
        const std::vector<TILE> tiles = ArtTiles(dir / "T.ART", &art);
        EXPECT_EQ(int(tiles.size()), k.tiles.back() + 1);
        // Without this the next case would find the tiles of this one still in the file, and the
        // count of tiles above would be that of the larger case.
        std::filesystem::remove(dir / "T.ART");
    }
}

TEST_F(ZfatoolTest, ImportRefusesAndWritesNothing) {
    WriteBytes(dir / "GAME.PAL", GamePalette());
    const Bytes pal = GamePalette();
    const std::vector<uint8_t> wide(32768, 1);
    ASSERT_TRUE(artWritePng((dir / "wide.png").c_str(), 32768, 1, wide.data(), pal.data(), false));
    const PICTURE one = MakePicture(6, 5, [](int x, int) { return x + 1; });
    const PICTURE two = MakePicture(6, 5, [](int, int y) { return y + 1; });
    ASSERT_TRUE(artWritePng((dir / "one.png").c_str(), 6, 5, one.pixels.data(), pal.data(), false));
    ASSERT_TRUE(artWritePng((dir / "two.png").c_str(), 6, 5, two.pixels.data(), pal.data(), false));
    // 10000 hundredths are 12000 ticks, which at --ticks 1 would take 12000 frames against the
    // 1024 allowed.
    ASSERT_TRUE(gifWrite((dir / "long.gif").c_str(), {one}, {10000}, pal, -1));
    // One such picture has 1073676289 pixels at a byte each. Two together stay just below 2 GB and
    // the third goes over it, which is why the case below names the file three times.
    WriteBytes(dir / "huge.png", DeclaredPng(32767, 32767));
    WriteText(dir / "bad.png", "not a picture");
    WriteText(dir / "bad.gif", "not a picture");
    // This import works and leaves tiles 10 and 11 and an animation. They are what the refused
    // imports below must leave as they are, and what the case with --first 11 runs into.
    ASSERT_EQ(Run({"import", "one.png", "two.png", "-o", "OLD.ZFA", "--art", "OLD.ART", "--first",
                   "10", "--palette", "GAME.PAL"})
                  .status,
              0);
    const Bytes art = ReadBytes(dir / "OLD.ART"), zfa = ReadBytes(dir / "OLD.ZFA");
    struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"wide.png"}, "wide.png is larger than 32767 x 32767\n"},
        {{"huge.png", "huge.png", "huge.png"}, "OLD.ART would be larger than 2 GB\n"},
        {{"long.gif", "--ticks", "1"}, "More than 1024 frames: more than an animation holds\n"},
        {{"one.png", "two.png", "--first", "4095"}, "Tiles 4095..4096 lie outside 0..4095\n"},
        {{"bad.png"}, "bad.png: "},
        {{"bad.gif"}, "Cannot read bad.gif: "},
        {{"nothere.png"}, "Cannot open nothere.png\n"},
        {{"one.png", "--first", "11"},
         "OLD.ART already holds tiles 11..11: give --replace or another --first\n"},
        {{"one.png", "--place", "screen"}, "A picture of 6 x 5 is not a 320 x 200 screen\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"import"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        for (const char* more : {"-o", "OLD.ZFA", "--art", "OLD.ART", "--palette", "GAME.PAL"})
            args.push_back(more);
        // Cases without a --first of their own get 20, clear of tiles 10 and 11, so that they fail
        // for the reason they are about.
        if (std::find(args.begin(), args.end(), "--first") == args.end())
            args.insert(args.end(), {"--first", "20"});
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 1) << r.err;
        // For the two unreadable pictures the message goes on with a reason that is not fixed
        // here, so only its beginning is compared.
        EXPECT_EQ(r.err.rfind("zfatool: " + c.message, 0), 0u) << r.err;
        EXPECT_EQ(ReadBytes(dir / "OLD.ART"), art);
        EXPECT_EQ(ReadBytes(dir / "OLD.ZFA"), zfa);
    }
    // A file that is replaced is kept as .BAK, so its absence shows that no replacing was even
    // begun. The two runs after it are usage errors: --art is missing, and --place screen does not
    // go with --hotspot.
    EXPECT_FALSE(FileExists(dir / "OLD.BAK"));
    EXPECT_EQ(Run({"import", "one.png", "-o", "X.ZFA", "--first", "1"}).status, 2);
    EXPECT_EQ(Run({"import", "one.png", "-o", "X.ZFA", "--art", "X.ART", "--first", "1", "--place",
                   "screen", "--hotspot", "center"})
                  .status,
              2);
    EXPECT_FALSE(FileExists(dir / "X.ZFA"));
}

// The tile art is a series: TILES000.ART (tiles 0..3 here), TILES001.ART, ...
// An import keeps the tiles of the file it grows, named in any case, and of
// the other files of the series, which the editor would show in their place.
TEST_F(ZfatoolTest, ImportKeepsTheTilesOfTheSeries) {
    WriteDataSet(dir);
    WriteBytes(dir / "GAME.PAL", GamePalette());
    const PICTURE p = MakePicture(3, 2, [](int x, int y) { return 100 + x + 3 * y; });
    ASSERT_TRUE(
        artWritePng((dir / "p.png").c_str(), 3, 2, p.pixels.data(), GamePalette().data(), false));
    const Bytes series = ReadBytes(dir / "TILES000.ART");
    // The steps build on one another. After 30 and 40 the file covers 30..40 with empty tiles
    // between, and 35 counts as held although its tile is empty. Adding tile 1 would stretch the
    // range to 1..40 and cover tiles 1..3 of TILES000.ART, so the message names all three and not
    // just tile 1.
    struct {
        const char* art;
        int32_t first;
        bool replace;
        std::string error;  // "" when it is done
        int32_t lo, hi;     // TILES001.ART's range after it, 0..-1 for none
    } steps[] = {
        {"TILES001.ART", 2, false, "TILES000.ART already holds tiles 2..2", 0, -1},
        {"TILES001.ART", 30, false, "", 30, 30},
        {"tiles001.art", 40, false, "", 30, 40},
        {"TILES001.ART", 1, false, "TILES000.ART already holds tiles 1..3", 30, 40},
        {"TILES001.ART", 35, false, "TILES001.ART already holds tiles 35..35", 30, 40},
        {"TILES001.ART", 1, true, "", 1, 40},
    };
    for (auto& c : steps) {
        SCOPED_TRACE(std::string(c.art) + " " + std::to_string(c.first));
        std::vector<std::string> args = {"import",    "p.png",   "-o",      "NEW.ZFA",
                                         "--art",     c.art,     "--first", std::to_string(c.first),
                                         "--palette", "GAME.PAL"};
        if (c.replace) args.push_back("--replace");
        const RunResult r = Run(args);
        if (c.error.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "zfatool: " + c.error + ": give --replace or another --first\n");
        }
        EXPECT_FALSE(FileExists(dir / "tiles001.art")) << "the file is known in any case";
        EXPECT_EQ(ReadBytes(dir / "TILES000.ART"), series);
        if (c.lo > c.hi) {
            EXPECT_FALSE(FileExists(dir / "TILES001.ART"));
            continue;
        }
        ARTHEADER h;
        const std::vector<TILE> tiles = ArtTiles(dir / "TILES001.ART", &h);
        EXPECT_EQ(h.first, c.lo);
        EXPECT_EQ(h.last, c.hi);
        for (const int32_t t : {30, 40}) {
            // After the second step the file ends at 30, so tile 40 is looked for only once it has
            // been added.
            if (t <= c.hi) {
                EXPECT_EQ(tiles[size_t(t - c.lo)].w, 3) << "tile " << t << " kept";
            }
        }
    }
}

TEST_F(ZfatoolTest, ImportGrowsAnArtFileAroundItsTiles) {
    WriteBytes(dir / "GAME.PAL", GamePalette());
    const PICTURE p = MakePicture(3, 2, [](int x, int y) { return 100 + x + 3 * y; });
    ASSERT_TRUE(
        artWritePng((dir / "p.png").c_str(), 3, 2, p.pixels.data(), GamePalette().data(), false));
    WriteBytes(dir / "T.ART", MakeArt(10, {{4, 2, picanmMake(2, PA_FORWARD, 1, 1, 3)}, {2, 5}}, 7));
    ARTHEADER before;
    const std::vector<TILE> old = ArtTiles(dir / "T.ART", &before);
    // Run in this order on the same file. Tile 7 stretches 10..11 to 7..11, tile 14 stretches that
    // to 7..14, and the last import replaces tile 10 inside the range, which stays the same.
    struct {
        int32_t first;
        bool replace;
        int32_t lo, hi;  // the file's range after the import
    } cases[] = {{7, false, 7, 11}, {14, false, 7, 14}, {10, true, 7, 14}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<std::string> args = {"import",    "p.png",   "-o",      "NEW.ZFA",
                                         "--art",     "T.ART",   "--first", std::to_string(c.first),
                                         "--palette", "GAME.PAL"};
        if (c.replace) args.push_back("--replace");
        // Read again in each pass, since the .BAK file must hold the file as it was just before
        // this import and not the one the test began with.
        const Bytes was = ReadBytes(dir / "T.ART");
        ASSERT_EQ(Run(args).status, 0);
        EXPECT_EQ(ReadBytes(dir / "T.BAK"), was) << "the ART file as it was";
        ARTHEADER h;
        const std::vector<TILE> tiles = ArtTiles(dir / "T.ART", &h);
        EXPECT_EQ(h.version, 7);
        EXPECT_EQ(h.first, c.lo);
        EXPECT_EQ(h.last, c.hi);
        EXPECT_EQ(h.numtiles, c.hi - c.lo + 1);
        for (int32_t t = c.lo; t <= c.hi; t++) {
            const TILE& got = tiles[size_t(t - c.lo)];
            // This test comes first because in the last case tile 10 is both the new one and one
            // of the old; it must then have the new picture. Tiles 7 and 14 are checked in the
            // pass that adds them and passed over later.
            if (t == c.first) {
                EXPECT_EQ(got.w, 3) << t;
                // The rows 100, 101, 102 and 103, 104, 105 read column by column.
                EXPECT_EQ(got.pixels, (std::vector<uint8_t>{100, 103, 101, 104, 102, 105})) << t;
            } else if (t == 10 || t == 11) {
                const TILE& was = old[size_t(t - 10)];
                EXPECT_TRUE(got.w == was.w && got.h == was.h && got.anm == was.anm &&
                            got.pixels == was.pixels)
                    << t;
            } else if (t != 7 && t != 14) {
                EXPECT_TRUE(got.w == 0 && got.h == 0 && got.anm == 0) << t << " fills the gap";
            }
        }
    }
}

// --- Sprite sheets

TEST_F(ZfatoolTest, SheetCellsAreTheFramesAsRendered) {
    WriteDataSet(dir, "data");
    WriteBytes(dir / "ANIM.ZFA", Animation());
    // Without --cols the three frames stand in one row, so 3 columns are expected. The folder
    // named last holds the same frames drawn one by one with the same crop or scale, which each
    // cell must match.
    struct {
        std::vector<std::string> options;
        int cols;
        std::string frames;  // where each frame is drawn alone
    } cases[] = {
        {{"--cols", "2", "--crop"}, 2, "cut"},
        {{"--scale", "2"}, 3, "big"},
    };
    ASSERT_EQ(Run({"frames", "ANIM.ZFA", "-d", "cut", "--data", "data", "--crop"}).status, 0);
    ASSERT_EQ(Run({"frames", "ANIM.ZFA", "-d", "big", "--data", "data", "--scale", "2"}).status, 0);
    for (auto& c : cases) {
        SCOPED_TRACE(c.frames);
        std::vector<std::string> args = {"sheet",  "ANIM.ZFA", "-o",    "s.png",
                                         "--data", "data",     "--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "s.png\ns.json\n");
        const Picture sheet = ReadPng(dir / "s.png");
        const std::string json = ReadText(dir / "s.json");
        // Rounded up, so that a row that is not full still counts: 3 frames in 2 columns need (3 +
        // 1) / 2 = 2 rows.
        const int rows = (3 + c.cols - 1) / c.cols;
        std::vector<Picture> cells;
        for (int f = 0; f < 3; f++)
            cells.push_back(ReadPng(dir / (c.frames + "/frame000" + std::to_string(f) + ".png")));
        const int w = cells[0].width, h = cells[0].height;
        ASSERT_EQ(sheet.width, w * c.cols);
        ASSERT_EQ(sheet.height, h * rows);
        EXPECT_EQ(json.rfind("{\"image\": \"s.png\", \"width\": " + std::to_string(sheet.width) +
                                 ", \"height\": " + std::to_string(sheet.height) +
                                 ", \"columns\": " + std::to_string(c.cols) +
                                 ", \"rows\": " + std::to_string(rows),
                             0),
                  0u)
            << json;
        for (int f = 0; f < 3; f++) {
            // Cells fill a row from the left and then go on below: with 2 columns frame 2 is in
            // column 0 of row 1, at x 0 and y h. The duration looked for in the JSON is in
            // milliseconds, rounded to the nearest: 5 ticks are 5060 / 120 = 42.
            const int x = f % c.cols * w, y = f / c.cols * h;
            EXPECT_NE(
                json.find("{\"frame\": " + std::to_string(f) + ", \"x\": " + std::to_string(x) +
                          ", \"y\": " + std::to_string(y) + ", \"w\": " + std::to_string(w) +
                          ", \"h\": " + std::to_string(h) + ", \"ticks\": 5, \"duration\": " +
                          std::to_string((5 * 1000 + 60) / 120) + "}"),
                std::string::npos)
                << json;
            EXPECT_TRUE(Crop(sheet, x, y, x + w, y + h).rgb == cells[size_t(f)].rgb) << f;
        }
        // Three frames in 2 columns leave the fourth cell, at w, h, without a frame.
        if (c.cols == 2) {
            const Picture empty = Crop(sheet, w, h, 2 * w, 2 * h);
            EXPECT_TRUE(std::all_of(empty.rgb.begin(), empty.rgb.end(), [&](uint32_t v) {
                return v == cells[0].rgb[0];
            })) << "the cell after the last frame is background";
        }
    }
    RunResult r = Run({"sheet", "ANIM.ZFA", "-o", "t.png", "--data", "data", "--transparent"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The JSON file beside the sheet comes from --json, which this run does not give. The last
    // check is that --cols is a usage error for any command that is not about sheets, tried here
    // with render.
    EXPECT_FALSE(FileExists(dir / "t.json"));
    EXPECT_EQ(Run({"render", "ANIM.ZFA", "-o", "t.png", "--cols", "2"}).status, 2);
}

}  // namespace

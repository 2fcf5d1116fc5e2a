// zfatool, run as a program on a small data set made here; its pictures are
// checked against the editor's own drawing captured headless in this process.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <filesystem>
#include <string>
#include <vector>

#include "artwriter.h"
#include "engine/art.h"
#include "engine/build.h"
#include "gif.h"
#include "globals.h"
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
    for (int row = 0; row < 64; row++)
        for (int i = 0; i < 256; i++) Put8(b, uint8_t((i + row * step) % 255));
    return b;
}

std::vector<RFF_ENTRY> Archive() {
    std::vector<RFF_ENTRY> set;
    for (const char* name : {"TORVE", "WATER", "BEAST"})
        set.push_back({name, ".PAL", GamePalette()});
    int step = 1;
    for (const char* name : {"NORMAL", "FLAME", "COLD", "BEAST", "GRAY", "GRAYISH", "TOMMY",
                             "SPIDER1", "SPIDER2", "SPIDER3", "P0", "P1", "P2", "P3"})
        set.push_back({name, ".PLU", Shades(step++)});
    Bytes trans;
    for (int i = 0; i < 256; i++)
        for (int j = 0; j < 256; j++) Put8(trans, uint8_t((i + j) / 2));
    set.push_back({"TRANS", ".TLU", trans});
    Bytes gamma;  // level 1 brightens
    for (int level = 0; level < 2; level++)
        for (int i = 0; i < 256; i++) Put8(gamma, uint8_t(level ? std::min(255, i + 40) : i));
    set.push_back({"GAMMA", ".DAT", gamma});
    return set;
}

TILE_FRAME Layer(int32_t id, int32_t x, int32_t y, int32_t flags = 0, int32_t zoom = 0x10000,
                 int16_t angle = 0, int8_t shade = 0, uint8_t palookup = 0) {
    return {id, x, y, zoom, flags, shade, palookup, angle};
}

// Three frames of 5 ticks at (150, 90): turned, mirrored, zoomed, shaded and
// translucent layers, one with a palette lookup of its own.
Bytes Animation() {
    std::vector<uint8_t> b(sizeof(ZFA_HEADER) + 3 * sizeof(FRAME));
    ZFA_HEADER h{};
    memcpy(h.signature, "ZFA\x1A", 4);
    h.version = 0x0200;
    h.nFrames = 3;
    h.ticksPerFrame = 5;
    h.duration = 15;
    h.x = 150;
    h.y = 90;
    memcpy(b.data(), &h, sizeof h);
    FRAME frames[3] = {};
    frames[0].layers[0] = Layer(1, 0, 0);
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
    for (size_t i = 0; i < p.size(); i++) p[i] = uint8_t((i * 7 + seed) % 250 + 2);
    for (size_t i = 0; i < p.size(); i += 5) p[i] = 255;  // holes
    return p;
}

void WriteDataSet(const TempDir& dir, const std::string& sub = "") {
    const std::string at = sub.empty() ? dir.path() : dir / sub;
    std::filesystem::create_directories(at);
    WriteBytes(at + "/TORVE.RFF", rffBuild(Archive()));
    WriteBytes(at + "/TILES000.ART",
               MakeArt(0, {{0, 0},
                           {12, 9, picanmMake(0, 0, 2, -3, 0), Pattern(12, 9, 1)},
                           {7, 16, 0, Pattern(7, 16, 2)},
                           {20, 5, picanmMake(0, 0, -4, 1, 0), Pattern(20, 5, 3)}}));
    WriteText(at + "/TORVE.INI", "[View]\nGamma = 1\n");
}

// A PNG as 0x00RRGGBB pixels, and whether it was indexed.
struct Picture {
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
    p.indexed = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return p;
    p.width = int(image.width);
    p.height = int(image.height);
    for (size_t i = 0; i < rgb.size(); i += 3)
        p.rgb.push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    return p;
}

Picture Crop(const Picture& p, int x0, int y0, int x1, int y1) {
    Picture out{x1 - x0, y1 - y0, p.indexed, {}};
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) out.rgb.push_back(p.rgb[size_t(y * p.width + x)]);
    return out;
}

class ZfatoolTest : public testing::Test {
protected:
    RunResult Run(const std::vector<std::string>& args) {
        return RunProgram(ZFATOOL_PATH, args, dir.path());
    }
    TempDir dir;
};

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
    EXPECT_EQ(r.out.substr(r.out.size() - 7), "]}\n ]}\n");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '{'),
              std::count(r.out.begin(), r.out.end(), '}'));
}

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
    auto withHeader = [](int32_t frames, int32_t ticks, size_t size) {
        Bytes b = Animation();
        memcpy(&b[8], &frames, 4);
        memcpy(&b[12], &ticks, 4);
        b.resize(size);
        return b;
    };
    const size_t whole = Animation().size();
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
            if (std::string(command) == "info") r = Run({command, "BAD.ZFA"});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, std::string("zfatool: ") + c.message + "\n");
        }
    }
    RunResult r = Run({"info", "NONE.ZFA"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zfatool: Cannot open NONE.ZFA\n");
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

TEST_F(ZfatoolTest, BadRequestsAreErrors) {
    WriteBytes(dir / "ANIM.ZFA", Animation());
    WriteDataSet(dir, "data");
    struct {
        std::vector<std::string> args;
        const char* message;
        int status;
    } cases[] = {
        {{}, "Missing command", 2},
        {{"show", "ANIM.ZFA"}, "Unknown command show", 2},
        {{"info"}, "Missing ZFA file name", 2},
        {{"render", "ANIM.ZFA"}, "render needs -o", 2},
        {{"frames", "ANIM.ZFA"}, "frames needs -d", 2},
        {{"info", "ANIM.ZFA", "--crop"}, "info takes the file name and --json only", 2},
        {{"gif", "ANIM.ZFA", "-o", "a.gif", "--json"}, "--json goes with info only", 2},
        {{"gif", "ANIM.ZFA", "-o", "a.gif", "--frame", "1"},
         "--frame and --time go with render only",
         2},
        {{"render", "ANIM.ZFA", "-o", "a.png", "--frame", "1", "--time", "2"},
         "Give --frame or --time, not both",
         2},
        {{"render", "ANIM.ZFA", "-o", "a.png", "--scale", "3"}, "Bad scale 3: 1 or 2", 2},
        {{"render", "ANIM.ZFA", "-o", "a.png", "--transparent"},
         "--transparent goes with gif only",
         2},
        {{"render", "ANIM.ZFA", "-o", "a.png", "--bogus"}, "Invalid switch --bogus", 2},
        {{"render", "ANIM.ZFA", "-o", "a.png", "--frame", "3", "--data", "data"},
         "Bad frame 3: 0 to 2",
         1},
        {{"render", "ANIM.ZFA", "-o", "a.png", "--time", "15", "--data", "data"},
         "Bad time 15: 0 to 14 ticks",
         1},
        {{"render", "ANIM.ZFA", "-o", "a.png"}, "TORVE.PAL not found", 1},  // no data here
        {{"render", "ANIM.ZFA", "-o", "a.png", "--data", "none"}, "Cannot enter none", 1},
        {{"render", "ANIM.ZFA", "-o", "no/a.png", "--data", "data"}, "Cannot write no/a.png", 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.rfind(std::string("zfatool: ") + c.message + "\n", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find("Try 'zfatool --help'.") != std::string::npos, c.status == 2);
    }
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"ANIM.ZFA", "data"}));
    RunResult r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage:  zfatool info FILE.ZFA", 0), 0u);
    r = Run({"--version"});
    EXPECT_EQ(r.out.rfind("zfatool (TORVE tools) ", 0), 0u);
}

// The editor's start-up on the data in this process, and its picture of each frame.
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
    RunResult r = Run({"render", "ANIM.ZFA", "-o", "t.png", "--scale", "2", "--time", "14"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadPng(dir / "t.png").rgb, rendered[2].rgb) << "tick 14 shows frame 2";

    ChangeDir cd(dir.path());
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
        clearview(0);
        gZFA->Draw(frame * 5, 0, 2);
        scrNextPage();
        const uint32_t* shown = displayLastFrame();
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(rendered[frame].width, 640);
        ASSERT_EQ(rendered[frame].height, 400);
        const std::vector<uint32_t> editor(shown, shown + 640 * 400);
        EXPECT_TRUE(rendered[frame].rgb == editor);
        EXPECT_GT(
            std::count_if(editor.begin(), editor.end(), [&](uint32_t c) { return c != editor[0]; }),
            200)
            << "something is drawn";
    }
}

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
        EXPECT_EQ(ReadPng(dir / "one.png").rgb, full[f].rgb);
    }
    // The common box: every pixel outside it is background in every frame.
    const int w = cut[0].width, h = cut[0].height;
    ASSERT_GT(w, 0);
    ASSERT_LT(w, 320);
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
    for (int y = y0; y < y0 + h; y++) left |= drawn(x0, y), right |= drawn(x0 + w - 1, y);
    for (int x = x0; x < x0 + w; x++) top |= drawn(x, y0), bottom |= drawn(x, y0 + h - 1);
    EXPECT_TRUE(left && right && top && bottom);
}

TEST(GifDelays, CarryTheRoundingSoTheTotalIsRight) {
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
    const std::vector<int32_t> long_ = gifDelays(1024, 7);
    EXPECT_EQ(std::accumulate(long_.begin(), long_.end(), 0), (1024 * 7 * 100 + 60) / 120);
}

TEST_F(ZfatoolTest, GifReadsBackWithItsFramesAndDelays) {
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

        int error = 0;
        GifFileType* gif = DGifOpenFileName((dir / "a.gif").c_str(), &error);
        ASSERT_NE(gif, nullptr);
        ASSERT_EQ(DGifSlurp(gif), GIF_OK);
        ASSERT_EQ(gif->ImageCount, 3);
        ASSERT_NE(gif->SColorMap, nullptr);
        EXPECT_EQ(gif->SColorMap->ColorCount, 256);
        bool loops = false;
        const SavedImage& first = gif->SavedImages[0];
        for (int i = 0; i < first.ExtensionBlockCount; i++) {
            const ExtensionBlock& e = first.ExtensionBlocks[i];
            loops |= e.Function == APPLICATION_EXT_FUNC_CODE && e.ByteCount == 11 &&
                     memcmp(e.Bytes, "NETSCAPE2.0", 11) == 0;
        }
        EXPECT_TRUE(loops) << "the looping extension";
        const int32_t delays[3] = {4, 4, 5};
        for (int f = 0; f < 3; f++) {
            SCOPED_TRACE(f);
            GraphicsControlBlock gcb;
            ASSERT_EQ(DGifSavedExtensionToGCB(gif, f, &gcb), GIF_OK);
            EXPECT_EQ(gcb.DelayTime, delays[f]);
            EXPECT_EQ(gcb.TransparentColor, transparent ? 255 : NO_TRANSPARENT_COLOR);
            const SavedImage& image = gif->SavedImages[f];
            const Picture png = ReadPng(dir / ("out/frame000" + std::to_string(f) + ".png"));
            ASSERT_EQ(image.ImageDesc.Width, png.width);
            ASSERT_EQ(image.ImageDesc.Height, png.height);
            // Frame 0 has no translucent layers, which over a transparent
            // background blend with colour 255 instead of 0.
            const bool comparable = !transparent || f == 0;
            const uint32_t background = png.rgb[0];
            size_t differ = 0, clear = 0;
            for (size_t i = 0; i < png.rgb.size(); i++) {
                const uint8_t index = image.RasterBits[i];
                const GifColorType c = gif->SColorMap->Colors[index];
                const uint32_t rgb = uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
                const bool isClear = transparent && index == 255;
                clear += isClear;
                if (comparable) differ += isClear ? png.rgb[i] != background : rgb != png.rgb[i];
            }
            EXPECT_EQ(differ, 0u);
            EXPECT_EQ(clear > 0, transparent);
        }
        DGifCloseFile(gif, &error);
    }
}

}  // namespace

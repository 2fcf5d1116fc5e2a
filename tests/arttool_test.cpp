// arttool, run as a program on files made by the test.
#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "artwriter.h"
#include "engine/art.h"
#include "testutil.h"
#include "toolkit/crc32.h"

namespace {

// Shared by the PNG writer, the PNG reader and the expected values. An indexed image holds w * h
// bytes in data, a true-colour one w * h * 4; nothing checks this, so whoever fills the struct
// must keep it.
struct Image {
    int w = 0, h = 0;
    bool indexed = true;
    std::vector<uint8_t> data;  // row by row: indices, or red, green, blue, alpha
    std::vector<png_color> palette;
    std::vector<png_byte> alpha;  // tRNS of an indexed image
};

// Returns void because ASSERT_NE may only be used in functions that return nothing. A file that
// cannot be opened fails the test, but the caller carries on unless it checks.
void WritePng(const std::string& path, const Image& img) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, img.w, img.h, 8,
                 img.indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Palette and transparency have to be set before png_write_info, which writes the chunks that
    // come ahead of the pixels.
    if (img.indexed) png_set_PLTE(png, info, img.palette.data(), int(img.palette.size()));
    if (!img.alpha.empty())
        png_set_tRNS(png, info, img.alpha.data(), int(img.alpha.size()), nullptr);
    png_write_info(png, info);
    // Every sample is 8 bits deep, so an index takes one byte and an RGBA pixel four. A row of 6
    // true-colour pixels is 24 bytes.
    const int stride = img.w * (img.indexed ? 1 : 4);
    for (int y = 0; y < img.h; y++) png_write_row(png, img.data.data() + y * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

// Gives back an empty 0 x 0 image when the file cannot be opened, so the size checks in the tests
// report it.
Image ReadPng(const std::string& path) {
    Image img;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return img;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_read_info(png, info);
    img.w = int(png_get_image_width(png, info));
    img.h = int(png_get_image_height(png, info));
    // A palette image with fewer bits per pixel counts as not indexed, because its rows would pack
    // several pixels into a byte and could not be compared with Image data directly.
    img.indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
                  png_get_bit_depth(png, info) == 8;
    png_colorp colors;
    int count = 0;
    // libpng hands out pointers into its own info structure, so the entries are copied here,
    // before png_destroy_read_struct frees them.
    if (png_get_PLTE(png, info, &colors, &count)) img.palette.assign(colors, colors + count);
    png_bytep trans;
    int ntrans = 0;
    if (png_get_tRNS(png, info, &trans, &ntrans, nullptr)) img.alpha.assign(trans, trans + ntrans);
    img.data.resize(png_get_rowbytes(png, info) * img.h);
    // Rows are laid w bytes apart, which is the layout of an 8-bit indexed image, the kind the
    // tests read back.
    for (int y = 0; y < img.h; y++) png_read_row(png, img.data.data() + y * img.w, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return img;
}

// A palette whose entry i is (i, 255 - i, i / 2).
Bytes GamePalette() {
    // Red alone tells all 256 entries apart, so each colour leads back to exactly one index. The
    // result is 768 bytes, three for each entry.
    Bytes pal;
    for (int i = 0; i < 256; i++) {
        pal.push_back(uint8_t(i));
        pal.push_back(uint8_t(255 - i));
        pal.push_back(uint8_t(i / 2));
    }
    return pal;
}

// An indexed image of w x h whose pixel (x, y) is `f(x, y)`.
template <typename F>
Image Indexed(int w, int h, F f) {
    // Every palette entry is the same colour on purpose: if the tool matched such an image by
    // colour, all its pixels would collapse to one index. Tests that care about colours fill in
    // the palette afterwards. The alpha list stays empty, so no tRNS is written.
    Image img{w, h, true, {}, std::vector<png_color>(256, png_color{1, 2, 3}), {}};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) img.data.push_back(uint8_t(f(x, y)));
    return img;
}

// "0x" and the CRC-32 of the bytes in eight hexadecimal digits.
std::string CrcText(const Bytes& b) {
    // The text needs ten characters and the closing zero. The same spelling is expected in
    // manifests and in the message about a wrong palette.
    char text[16];
    snprintf(text, sizeof text, "0x%08X", unsigned(_CRC32(b.data(), int32_t(b.size()))));
    return text;
}

// googletest builds a new fixture for each test, so each starts with its own temporary folder and
// files never pass from one test to another.
class ArttoolTest : public testing::Test {
protected:
    TempDir dir;

    // The program runs inside the temporary folder, which is why the arguments and the expected
    // messages can use bare file names.
    RunResult Run(const std::vector<std::string>& args) {
        return RunProgram(ARTTOOL_PATH, args, dir.path());
    }
    // Status 1 for a failure, 2 for a bad command line, which also points to --help.
    void ExpectFailure(const std::vector<std::string>& args, const std::string& message,
                       int status = 1) {
        // The whole of stderr must match, so an extra warning fails the test as well. The message
        // is passed without the program's name but with its newline: "Missing command\n" with
        // status 2 becomes "arttool: Missing command\nTry 'arttool --help'.\n".
        RunResult r = Run(args);
        EXPECT_EQ(r.status, status) << r.out << r.err;
        EXPECT_EQ(r.err, "arttool: " + message +
                             (status == 2 ? "Try 'arttool --help'.\n" : std::string()));
    }
};

// Searching backwards from position 0 can only match at the very start, so rfind(text, 0) == 0 is
// a test for a prefix. The rest of the help text may change freely.
TEST_F(ArttoolTest, HelpShowsTheUsage) {
    for (auto args : {std::vector<std::string>{"--help"}, {"-?"}, {"create", "--help"}}) {
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("Usage:  arttool create TILESnnn.ART FIRST", 0), 0u) << r.out;
    }
    RunResult r = Run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("arttool (TORVE tools) ", 0), 0u) << r.out;
    ExpectFailure({}, "Missing command\n", 2);
}

// Goes round the full circle: create is checked byte by byte, list and extract read that file, and
// a second create from the extracted images must give the same bytes.
TEST_F(ArttoolTest, IndexedImagesMakeTilesAndComeBackWithTheSameIndices) {
    // The rows are 200, 201, 202 and 210, 211, 212. They differ by column and by row, so swapped
    // axes show up.
    Image a = Indexed(3, 2, [](int x, int y) { return 10 * y + x + 200; });  // 255 too
    Image b = Indexed(5, 4, [](int x, int y) { return 7 * x + y; });
    // This is the last pixel, x = 2 and y = 1, formerly 212. Index 255 is the transparent one and
    // must survive the trip through a PNG with its alpha at 0.
    a.data[5] = 255;
    WritePng(dir / "a.png", a);
    WritePng(dir / "b.png", b);
    WriteBytes(dir / "GAME.PAL", GamePalette());

    // Options apply to the next image only. The first offset goes to a.png as tile 10, the empty
    // tile 11 gets nothing, and the animation with the second offset goes to b.png as tile 12.
    RunResult r = Run({"create", "TILES002.ART", "10", "--offset", "-3,4", "a.png", "--empty",
                       "--anim", "5,backward,7", "--offset", "1,-128", "b.png"});
    ASSERT_EQ(r.status, 0) << r.out;

    // Header, widths, heights, animation words, pixels column by column.
    Bytes want;
    // The header is the version, the tile count, and the first and last tile numbers, the last one
    // included: 10 + 3 - 1 = 12.
    for (uint32_t v : {1u, 3u, 10u, 12u}) Put32(want, v);
    for (uint16_t v : {3, 0, 5}) Put16(want, v);
    for (uint16_t v : {2, 0, 4}) Put16(want, v);
    // In 0x0004FD00 the second lowest byte 0xFD is the x offset -3 and the next, 0x04, is y. In
    // 0x078001C5 the low byte 0xC5 holds the type backward in its top two bits and 5 frames below,
    // then come x = 1, y = 0x80 or -128, and speed 7.
    for (uint32_t v : {0x0004FD00u, 0u, 0x078001C5u}) Put32(want, v);
    // A PNG is stored by rows and a tile by columns, so the inner loop runs over y. Image a
    // becomes 200, 210, 201, 211, 202, 255.
    for (const Image* img : {&a, &b})
        for (int x = 0; x < img->w; x++)
            for (int y = 0; y < img->h; y++) want.push_back(img->data[y * img->w + x]);
    EXPECT_EQ(ReadBytes(dir / "TILES002.ART"), want);

    r = Run({"list", "TILES002.ART"});
    EXPECT_EQ(r.status, 0);
    // The zeros of tile 11 also show that the options given for its neighbours did not leak into
    // it.
    EXPECT_EQ(r.out,
              "TILES002.ART: version 1, tiles 10..12\n"
              " Tile  Width Height  X-off  Y-off  Frames  Type       Speed\n"
              "   10      3      2     -3      4       0  none           0\n"
              "   11      0      0      0      0       0  none           0\n"
              "   12      5      4      1   -128       5  backward       7\n");

    r = Run({"extract", "TILES002.ART", "--palette", "GAME.PAL", "-d", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Tile 11 has no pixels and so gets no image; it lives on only in the manifest. The output
    // folder did not exist before, so extract has to make it.
    EXPECT_EQ(r.out, "out/tile0010.png\nout/tile0012.png\nout/TILES002.txt\n");
    EXPECT_EQ(ListDir(dir / "out"),
              (std::vector<std::string>{"TILES002.txt", "tile0010.png", "tile0012.png"}));
    const Bytes pal = GamePalette();
    for (auto [name, img] :
         {std::pair("out/tile0010.png", &a), std::pair("out/tile0012.png", &b)}) {
        SCOPED_TRACE(name);
        Image back = ReadPng(dir / name);
        EXPECT_TRUE(back.indexed);
        EXPECT_EQ(back.w, img->w);
        EXPECT_EQ(back.h, img->h);
        EXPECT_EQ(back.data, img->data);
        // Asserted rather than expected, since the loop below indexes all 256 entries and would
        // run past the end of a shorter palette.
        ASSERT_EQ(back.palette.size(), 256u);
        for (int i = 0; i < 256; i++) {
            // Red is i and blue is i / 2, so a palette written with these two channels swapped
            // fails from entry 1 on.
            EXPECT_EQ(back.palette[i].red, pal[i * 3]);
            EXPECT_EQ(back.palette[i].blue, pal[i * 3 + 2]);
        }
        // Only index 255 is clear. The check on entry 0 catches a tRNS that makes everything
        // transparent.
        ASSERT_EQ(back.alpha.size(), 256u);
        EXPECT_EQ(back.alpha[255], 0);
        EXPECT_EQ(back.alpha[0], 255);
    }

    // The extracted images make the same file again.
    r = Run({"create", "AGAIN.ART", "10", "--offset", "-3,4", "out/tile0010.png", "--empty",
             "--offset", "1,-128", "--anim", "5,BACKWARD,7", "out/tile0012.png"});
    // This time the options for tile 12 come in the other order and the type is in capitals;
    // neither may change the result.
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadBytes(dir / "AGAIN.ART"), want);
}

TEST_F(ArttoolTest, TrueColourImagesTakeTheClosestColours) {
    WriteBytes(dir / "GAME.PAL", GamePalette());
    // Entry 40 is (40, 215, 20); entries 0 and 1 are (0, 255, 0) and (1, 254, 0).
    const uint8_t pixels[][4] = {
        {40, 215, 20, 255},  // exactly entry 40
        {41, 213, 21, 200},  // 1 from entry 42 (42, 213, 21), 2 from 41
        {0, 0, 0, 0},        // transparent
        {255, 0, 127, 255},  // entry 255 exactly, which is transparent: 254 instead
        {1, 255, 0, 128},    // (0, 255, 0) and (1, 254, 0) both 1 away: the lower
        {9, 9, 9, 127},      // alpha below half
    };
    // One row of six pixels: with a height of 1 each column is a single pixel, so the tile's bytes
    // come in the same order as the list above.
    Image img{6, 1, false, {}, {}, {}};
    for (auto& p : pixels) img.data.insert(img.data.end(), p, p + 4);
    WritePng(dir / "rgb.png", img);

    RunResult r = Run({"create", "TILES000.ART", "0", "--palette", "GAME.PAL", "rgb.png"});
    ASSERT_EQ(r.status, 0) << r.out;
    Bytes art = ReadBytes(dir / "TILES000.ART");
    // 16 bytes of header, then 2 for the width, 2 for the height and 4 for the animation word,
    // then 6 pixels.
    ASSERT_EQ(art.size(), 16u + 8 + 6);
    EXPECT_EQ(Bytes(art.end() - 6, art.end()), (Bytes{40, 42, 255, 254, 0, 255}));

    // True colour cannot become indices without a palette to match against, so the request is
    // refused and no partial file may remain.
    ExpectFailure({"create", "TILES001.ART", "0", "rgb.png"},
                  "rgb.png is not indexed: give a palette\n");
    EXPECT_FALSE(FileExists(dir / "TILES001.ART"));
}

TEST_F(ArttoolTest, BadRequestsStopWithAMessageAndKeepTheFile) {
    WritePng(dir / "a.png", Indexed(2, 2, [](int, int) { return 1; }));
    WriteBytes(dir / "GAME.PAL", GamePalette());
    // One byte less than the 768 of a full palette, the nearest size that must be refused.
    WriteBytes(dir / "SHORT.PAL", Bytes(767));
    // Nine bytes are more than the eight of a PNG signature, so the file is turned down for its
    // content and not merely for being too short.
    WriteBytes(dir / "junk.png", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Most cases name this existing file as their output. Its bytes are compared after every case,
    // so a create that truncated it before finding the error would be caught.
    const Bytes old = MakeArt(0, {{1, 1}});
    WriteBytes(dir / "TILES000.ART", old);
    // The status defaults to 1, and the cases about the form of the command line set 2. Note that
    // -1 as a first tile number is read as a switch, while a negative number after --offset is its
    // parameter. Two images from 4095 would need tile 4096, one past the last.
    struct {
        std::vector<std::string> args;
        const char* message;
        int status = 1;
    } cases[] = {
        {{"pack", "TILES000.ART"}, "Unknown command pack\n", 2},
        {{"list"}, "Missing ART file name\n", 2},
        {{"create", "TILES000.ART"}, "Missing first tile number\n", 2},
        {{"create", "TILES000.ART", "x", "a.png"}, "Bad first tile number x: 0 to 4095\n", 2},
        {{"create", "TILES000.ART", "-1", "a.png"}, "Invalid switch -1\n", 2},
        {{"create", "TILES000.ART", "0", "--size", "a.png"}, "Invalid switch --size\n", 2},
        {{"create", "TILES000.ART", "4096", "a.png"}, "Bad first tile number 4096: 0 to 4095\n", 2},
        {{"create", "TILES000.ART", "4095", "a.png", "a.png"},
         "Tiles 4095..4096 lie outside 0..4095\n"},
        {{"create", "TILES000.ART", "0"}, "No images to put into TILES000.ART\n"},
        {{"create", "TILES000.ART", "0", "--offset", "200,0", "a.png"},
         "Bad offsets 200,0: X,Y from -128 to 127\n"},
        {{"create", "TILES000.ART", "0", "--offset", "1", "a.png"},
         "Bad offsets 1: X,Y from -128 to 127\n"},
        {{"create", "TILES000.ART", "0", "--anim", "3,spin,0", "a.png"},
         "Bad animation 3,spin,0: FRAMES,TYPE,SPEED\n"},
        {{"create", "TILES000.ART", "0", "--anim", "32,forward,0", "a.png"},
         "Bad animation 32,forward,0: FRAMES,TYPE,SPEED\n"},
        {{"create", "TILES000.ART", "0", "--anim", "1,forward,16", "a.png"},
         "Bad animation 1,forward,16: FRAMES,TYPE,SPEED\n"},
        {{"create", "TILES000.ART", "0", "a.png", "--offset", "1,1"},
         "--offset has no image after it\n",
         2},
        {{"create", "TILES000.ART", "0", "--palette"}, "Missing parameter after --palette\n", 2},
        {{"create", "TILES000.ART", "0", "missing.png"}, "Cannot open missing.png\n"},
        {{"create", "TILES000.ART", "0", "junk.png"}, "junk.png: Not a PNG file\n"},
        {{"create", "TILES000.ART", "0", "--palette", "SHORT.PAL", "a.png"},
         "SHORT.PAL is not a palette of 768 bytes\n"},
        {{"create", "TILES000.ART", "0", "-d", "x", "a.png"}, "-d goes with extract only\n", 2},
        {{"list", "TILES000.ART", "a.png"}, "list takes one file name only\n", 2},
        {{"list", "TILES000.ART", "--palette", "GAME.PAL"}, "--palette does not go with list\n", 2},
        {{"extract", "TILES000.ART"}, "extract needs --palette\n", 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        ExpectFailure(c.args, c.message, c.status);
        EXPECT_EQ(ReadBytes(dir / "TILES000.ART"), old);
    }
    // No case may leave anything new behind, neither a temporary file nor the folder x named with
    // -d.
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"GAME.PAL", "SHORT.PAL",
                                                             "TILES000.ART", "a.png", "junk.png"}));
}

// The reader's message comes whole, however long the image's name.
TEST_F(ArttoolTest, ABadImageWithALongNameGivesTheWholeMessage) {
    // The name is 94 characters long, so a message cut to a small fixed buffer would lose its end
    // and fail the exact comparison.
    const std::string name = std::string(90, 'j') + ".png";
    WriteBytes(dir / name, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9});
    ExpectFailure({"create", "TILES000.ART", "0", name}, name + ": Not a PNG file\n");
    EXPECT_FALSE(FileExists(dir / "TILES000.ART"));
}

TEST_F(ArttoolTest, BadArtFilesAreRefused) {
    WriteBytes(dir / "GAME.PAL", GamePalette());
    // Tiles 5 and 6 have 4 and 9 pixels. Dropping the last byte leaves tile 5 whole and tile 6 one
    // short, so the message must name tile 6.
    Bytes shortPixels = MakeArt(5, {{2, 2}, {3, 3}});
    shortPixels.pop_back();
    Bytes shortTables = MakeArt(5, {{2, 2}, {3, 3}});
    // Two tiles need 2 * 8 = 16 bytes of tables after the 16 of the header; this keeps half of
    // them.
    shortTables.resize(16 + 8);
    struct {
        const char* name;
        Bytes art;
        const char* listed;  // what list says, or null when it lists the file
        const char* extracted;
    } cases[] = {
        {"range below", MakeArt(-2, {{1, 1}}), "A.ART: not an ART file\n",
         "A.ART: not an ART file\n"},
        {"range above", MakeArt(4095, {{1, 1}, {1, 1}}), "A.ART: not an ART file\n",
         "A.ART: not an ART file\n"},
        {"no header", Bytes(10), "A.ART: not an ART file\n", "A.ART: not an ART file\n"},
        {"tables cut short", shortTables, "A.ART: not an ART file\n", "A.ART: not an ART file\n"},
        {"a PNG",
         {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 4},
         "A.ART: not an ART file\n",
         "A.ART: not an ART file\n"},
        {"negative size", MakeArt(5, {{1, 1}, {-3, 2}}), "A.ART: tile 6 has a negative size\n",
         "A.ART: tile 6 has a negative size\n"},
        {"pixels cut short", shortPixels, nullptr, "A.ART: the pixels of tile 6 are cut short\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / "A.ART", c.art);
        // Checked by hand instead of with ExpectFailure because list may succeed: it shows the
        // tables only, so missing pixels do not stop it, while extract must refuse the same file.
        RunResult r = Run({"list", "A.ART"});
        if (c.listed) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, std::string("arttool: ") + c.listed);
        } else {
            EXPECT_EQ(r.status, 0) << r.out;
        }
        ExpectFailure({"extract", "A.ART", "--palette", "GAME.PAL"}, c.extracted);
        // With cut pixels, tile 5 could still be extracted, yet no image of it may appear: extract
        // writes everything or nothing.
        EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"A.ART", "GAME.PAL"}));
    }
}

TEST_F(ArttoolTest, ExtractThenCreateGivesTheSameBytes) {
    WriteBytes(dir / "GAME.PAL", GamePalette());
    // Every animation type, offsets at both ends, empty tiles with and without a
    // size, spare animation bits, and a tile count field that is not the count.
    Bytes art = MakeArt(7, {{3, 2, int32_t(picanmMake(0, PA_NONE, -128, 127, 0))},
                            {0, 0},
                            {4, 1, int32_t(picanmMake(31, PA_OSCILLATE, 127, -128, 15))},
                            {0, 9, int32_t(picanmMake(2, PA_FORWARD, -1, -1, 3))},
                            {2, 5, int32_t(picanmMake(5, PA_BACKWARD, 0, -7, 1) | 0xA0000020)},
                            {6, 0}});
    // Byte 4 is the lowest of the count field, which held 6. The tool has to go by the first and
    // last tile numbers and carry the 99 along unchanged.
    art[4] = 99;
    WriteBytes(dir / "TILES001.ART", art);
    RunResult r = Run({"extract", "TILES001.ART", "--palette", "GAME.PAL", "-d", "x"});
    ASSERT_EQ(r.status, 0) << r.err;
    // What a PNG cannot hold must be in this text. An empty tile gets a size only if it is not
    // 0x0, and bits appear only when the animation word has some that frames, type, offsets and
    // speed do not cover, as with 0xA0000020 on tile 11.
    EXPECT_EQ(ReadText(dir / "x/TILES001.txt"),
              "# TILES001.ART as arttool extract wrote it; arttool create TILES001.ART --from "
              "DIR rebuilds it.\n"
              "version 1\n"
              "count 99\n"
              "# the images' palette: name, CRC-32\n"
              "palette GAME.PAL " +
                  CrcText(GamePalette()) +
                  "\n"
                  "# tile image x,y frames,type,speed [size WxH] [bits HEX]\n"
                  "tile 7 tile0007.png -128,127 0,none,0\n"
                  "tile 8 empty 0,0 0,none,0\n"
                  "tile 9 tile0009.png 127,-128 31,oscillate,15\n"
                  "tile 10 empty -1,-1 2,forward,3 size 0x9\n"
                  "tile 11 tile0011.png 0,-7 5,backward,1 bits 0xA0000020\n"
                  "tile 12 empty 0,0 0,none,0 size 6x0\n");
    // The manifest may be named directly or by its folder, where create then has to find it by
    // itself.
    for (const char* from : {"x", "x/TILES001.txt"}) {
        SCOPED_TRACE(from);
        // Removed first, so that the comparison cannot pass on the file left by an earlier step.
        std::filesystem::remove(dir / "TILES001.ART");
        r = Run({"create", "TILES001.ART", "--from", from});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadBytes(dir / "TILES001.ART"), art);
    }
}

TEST_F(ArttoolTest, TheDemoArtComesBackFromItsExtract) {
    RunResult r = RunProgram(MAKETILES_PATH, {dir.path()}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    WriteBytes(dir / "GAME.PAL", GamePalette());
    // The empty tile takes number 0, so tile02.png becomes tile 1 with the animation and offset,
    // and tile16.png becomes tile 15. No palette is given, which works only for indexed images.
    std::vector<std::string> args = {"create", "TILES000.ART", "0",        "--empty",
                                     "--anim", "3,forward,2",  "--offset", "0,-4"};
    for (int i = 2; i <= 16; i++)
        args.push_back("tile" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png");
    ASSERT_EQ(Run(args).status, 0);
    const Bytes art = ReadBytes(dir / "TILES000.ART");
    ASSERT_EQ(Run({"extract", "TILES000.ART", "--palette", "GAME.PAL", "-d", "x"}).status, 0);
    // The output has another name than the file extracted, so the manifest does not tie create to
    // the old name.
    r = Run({"create", "AGAIN.ART", "--from", "x/TILES000.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir / "AGAIN.ART"), art);
}

TEST_F(ArttoolTest, BadManifestsAreRefusedByLine) {
    WritePng(dir / "a.png", Indexed(2, 2, [](int, int) { return 1; }));
    const std::string head = "version 1\ncount 1\n";
    // Numbers must follow on without a gap, so tile 3 after tile 1 is refused. Size 3x3 on an
    // empty tile would need pixels, and an image brings its own size; 0x3 there means width 0 and
    // height 3, not hexadecimal. Bits 0x1 belong to the frame count. A palette's name may contain
    // spaces, since the last word is the CRC.
    struct {
        std::string text, message;
    } cases[] = {
        {"count 1\ntile 0 a.png 0,0 0,none,0\n", "M.txt: needs version, count and tile lines\n"},
        {head, "M.txt: needs version, count and tile lines\n"},
        {head + "tiles 0 a.png\n", "M.txt:3: expected version, count or tile\n"},
        {head + "tile 4096 a.png 0,0 0,none,0\n", "M.txt:3: bad tile number 4096\n"},
        {head + "tile 1 a.png 0,0 0,none,0\ntile 3 a.png 0,0 0,none,0\n",
         "M.txt:4: bad tile number 3\n"},
        {head + "tile 0 a.png 0,300 0,none,0\n",
         "M.txt:3: Bad offsets 0,300: X,Y from -128 to 127\n"},
        {head + "tile 0 a.png 0,0 0,spin,0\n",
         "M.txt:3: Bad animation 0,spin,0: FRAMES,TYPE,SPEED\n"},
        {head + "tile 0 empty 0,0 0,none,0 size 3x3\n", "M.txt:3: bad size 3x3\n"},
        {head + "tile 0 a.png 0,0 0,none,0 size 0x3\n", "M.txt:3: bad size 0x3\n"},
        {head + "tile 0 empty 0,0 0,none,0 bits 0x1\n", "M.txt:3: bad bits 0x1\n"},
        {head + "tile 0 b.png 0,0 0,none,0\n", "Cannot open b.png\n"},
        {head + "palette GAME.PAL 1234\n", "M.txt:3: expected palette NAME 0xCRC\n"},
        {head + "palette 0x1234\n", "M.txt:3: expected palette NAME 0xCRC\n"},
        {head + "palette GAME.PAL 0x1FFFFFFFF\n", "M.txt:3: expected palette NAME 0xCRC\n"},
        {head + "palette MY GAME.PAL 0x0\ntile 0 a.png 0,0 0,none,0\n",
         "Cannot open MY GAME.PAL\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteText(dir / "M.txt", c.text);
        ExpectFailure({"create", "T.ART", "--from", "M.txt"}, c.message);
        // T.ART never exists in this test, so its absence proves that no failing case created it.
        EXPECT_FALSE(FileExists(dir / "T.ART"));
    }
    ExpectFailure({"create", "T.ART", "0", "--from", "M.txt"},
                  "--from takes no first tile number, images or tile options\n", 2);
    // T.ART is not there to be listed, yet the complaint is about the switch: the command line is
    // judged before files are opened.
    ExpectFailure({"list", "T.ART", "--from", "M.txt"}, "--from goes with create only\n", 2);
}

TEST_F(ArttoolTest, PalettePreviewShowsSwatches) {
    WriteBytes(dir / "GAME.PAL", GamePalette());
    RunResult r = Run({"palette", "GAME.PAL", "-o", "pal.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "pal.png\n");
    Image img = ReadPng(dir / "pal.png");
    ASSERT_EQ(img.w, 256);
    ASSERT_EQ(img.h, 256);
    // The preview has no tRNS, unlike extracted tiles, because entry 255 should be visible too.
    EXPECT_TRUE(img.alpha.empty()) << "every colour shown";
    ASSERT_EQ(img.palette.size(), 256u);
    EXPECT_EQ(img.palette[200].green, 55);
    // The picture is a grid of 16 x 16 swatches, each 16 pixels square. The pixel at x = 35, y =
    // 50 lies in column 2 of row 3 and shows entry 3 * 16 + 2 = 50.
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) ASSERT_EQ(img.data[y * 256 + x], y / 16 * 16 + x / 16);
    ExpectFailure({"palette", "GAME.PAL"}, "palette needs -o\n", 2);
    ExpectFailure({"palette", "NONE.PAL", "-o", "p.png"}, "Cannot open NONE.PAL\n");
}

TEST_F(ArttoolTest, TablePreviewShowsOneRowPerShadeRow) {
    WriteBytes(dir / "GAME.PAL", GamePalette());
    auto table = [](size_t size) {
        Bytes t(size);
        // Without i / 256 all rows would be equal, since 256 * 13 is a multiple of 256. With it,
        // column c of row r holds 13 * c + r modulo 256, so a wrong row is noticed.
        for (size_t i = 0; i < size; i++) t[i] = uint8_t(i * 13 + i / 256);
        return t;
    };
    // Each entry is 2 pixels wide. Tables of 32 and 64 rows fill a height of 256, a single row is
    // 16 high, and 256 rows are 2 high each, which makes 512. The extension in small letters must
    // work as well.
    struct {
        const char* name;
        size_t size;
        int cellHeight;
    } cases[] = {{"A.CLU", 256, 16},
                 {"B.plu", 64 * 256, 4},
                 {"C.PLU", 32 * 256, 8},
                 {"D.FLU", 65536, 2},
                 {"E.TLU", 65536, 2}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes t = table(c.size);
        WriteBytes(dir / c.name, t);
        RunResult r = Run({"table", c.name, "--palette", "GAME.PAL", "-o", "t.png"});
        ASSERT_EQ(r.status, 0) << r.err;
        Image img = ReadPng(dir / "t.png");
        const int rows = int(c.size / 256);
        ASSERT_EQ(img.w, 512);
        ASSERT_EQ(img.h, rows * c.cellHeight);
        EXPECT_EQ(img.palette.size(), 256u);
        // For D.FLU the pixel x = 7, y = 5 comes from row 2, column 3, which is entry 515 with the
        // value 41.
        for (int y = 0; y < img.h; y++)
            for (int x = 0; x < 512; x++)
                ASSERT_EQ(img.data[y * 512 + x], t[(y / c.cellHeight) * 256 + x / 2])
                    << x << "," << y;
    }
    // The first two have a known extension and a wrong size, the third a fitting size and an
    // unknown extension. The last counts as a bad command line, hence its status 2.
    WriteBytes(dir / "BAD.TLU", Bytes(1000));
    WriteBytes(dir / "BAD.PLU", Bytes(300));
    WriteBytes(dir / "T.XYZ", Bytes(256));
    ExpectFailure({"table", "BAD.TLU", "--palette", "GAME.PAL", "-o", "t.png"},
                  "BAD.TLU: 1000 bytes is not the size of a TLU table\n");
    ExpectFailure({"table", "BAD.PLU", "--palette", "GAME.PAL", "-o", "t.png"},
                  "BAD.PLU: 300 bytes is not the size of a PLU table\n");
    ExpectFailure({"table", "T.XYZ", "--palette", "GAME.PAL", "-o", "t.png"},
                  "T.XYZ: the table must be a .PLU, .TLU, .FLU or .CLU file\n", 2);
    ExpectFailure({"table", "A.CLU", "-o", "t.png"}, "table needs --palette\n", 2);
}

// A run of the program and the most memory it held, in kilobytes.
long PeakKilobytes(const std::string& program, const std::vector<std::string>& args,
                   const std::string& cwd, int* status) {
    // Forks by hand instead of using RunProgram, because the memory figure comes from waiting for
    // the child with wait4.
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int null = open("/dev/null", O_WRONLY);
        // _exit leaves the child without running the exit handlers or flushing the output buffers
        // it inherited from the test program, which would otherwise print twice.
        if (chdir(cwd.c_str()) != 0 || null < 0) _exit(127);
        dup2(null, 1);
        dup2(null, 2);
        execv(program.c_str(), argv.data());
        // Reached only if execv failed, as it does not return on success. Status 127 then differs
        // from the one the caller expects.
        _exit(127);
    }
    int raw = 0;
    struct rusage usage {};
    // wait4 reports the usage of this child alone. The total for all children would also include
    // earlier runs of the program. On Linux ru_maxrss is in kilobytes. A child ended by a signal
    // is given status 128.
    wait4(pid, &raw, 0, &usage);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
    return usage.ru_maxrss;
}

TEST_F(ArttoolTest, ExtractedImagesInAnotherPaletteAreMappedByColour) {
    const Bytes game = GamePalette();
    WriteBytes(dir / "GAME.PAL", game);
    ASSERT_TRUE(std::filesystem::create_directory(dir / "x"));
    // Tile 7 is 4 x 3 and filled with index 5, tile 8 is 2 x 2 and filled with 9. Only the first
    // is edited below; the second is the control.
    WriteBytes(dir / "TILES000.ART", MakeArt(7, {{4, 3, 0, Bytes(12, 5)}, {2, 2, 0, Bytes(4, 9)}}));
    ASSERT_EQ(Run({"extract", "TILES000.ART", "--palette", "GAME.PAL", "-d", "x"}).status, 0);
    const std::string manifest = ReadText(dir / "x/TILES000.txt");
    EXPECT_NE(manifest.find("\npalette GAME.PAL " + CrcText(game) + "\n"), std::string::npos);

    // An editor re-quantised tile 7: its own palette, entry k the game's
    // colour 3k + 1 (mod 255); entry 6 a colour the game lacks; 255 clear.
    auto perm = [](int k) { return (k * 3 + 1) % 255; };
    // The pixels are the indices 0 to 10 and, in the last corner, 255. Index 6 occurs once, at x =
    // 2, y = 1.
    Image edited = Indexed(4, 3, [](int x, int y) { return y == 2 && x == 3 ? 255 : x + 4 * y; });
    // Entry 2, for instance, gets the game's colour 7, so a pixel with index 2 must end up as 7.
    // The modulus 255 keeps the transparent index out of the results.
    for (int k = 0; k < 256; k++)
        edited.palette[k] = {game[perm(k) * 3], game[perm(k) * 3 + 1], game[perm(k) * 3 + 2]};
    // No game entry matches: red 200 goes with green 55 there. It is the one pixel the message
    // below counts.
    edited.palette[6] = {200, 30, 31};
    edited.alpha.assign(256, 255);
    edited.alpha[255] = 0;
    WritePng(dir / "x/tile0007.png", edited);

    // No --palette is given, so create takes the one the manifest names, looked up in the working
    // folder. The inexact match is reported on stderr but is no failure.
    RunResult r = Run({"create", "NEW.ART", "--from", "x/TILES000.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "arttool: tile 7 (x/tile0007.png): 1 pixels took the closest colour of "
              "GAME.PAL\n");
    Bytes want;
    for (int x = 0; x < 4; x++)
        for (int y = 0; y < 3; y++) {
            const int k = edited.data[size_t(y * 4 + x)];
            // Three cases: clear pixels become 255 whatever their colour, the foreign colour goes
            // to its nearest entry, and the others go to the entry of exactly their colour.
            want.push_back(k == 255 ? 255 : k == 6 ? NearestColour(game, 200, 30, 31) : perm(k));
        }
    const Bytes art = ReadBytes(dir / "NEW.ART");
    // 16 bytes of header and 2 * 8 of tables put the pixels of tile 7 at 32 to 43 and those of
    // tile 8 at 44 to 47.
    ASSERT_EQ(art.size(), 16u + 16 + 12 + 4);
    EXPECT_EQ(Bytes(art.begin() + 32, art.begin() + 44), want);
    EXPECT_EQ(Bytes(art.begin() + 44, art.end()), Bytes(4, 9)) << "tile 8 kept its indices";

    // A manifest from before palettes were kept: indices stay as they are.
    std::string old = manifest;
    // Cuts from the comment about the palette up to the next comment line, which removes the
    // palette line between them too.
    old.erase(old.find("# the images' palette"),
              old.find("# tile image") - old.find("# the images' palette"));
    WriteText(dir / "x/OLD.txt", old);
    r = Run({"create", "OLD.ART", "--from", "x/OLD.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // An empty stderr shows that no colours were matched, even though the edited image has a
    // palette of its own.
    EXPECT_EQ(r.err, "");
    Bytes kept;
    for (int x = 0; x < 4; x++)
        for (int y = 0; y < 3; y++) kept.push_back(edited.data[size_t(y * 4 + x)]);
    const Bytes oldArt = ReadBytes(dir / "OLD.ART");
    EXPECT_EQ(Bytes(oldArt.begin() + 32, oldArt.begin() + 44), kept);

    // A palette that is not the one recorded.
    Bytes other = game;
    // Changes the red of entry 0 from 0 to 1. The size remains 768 bytes, so only the CRC can tell
    // the two palettes apart.
    other[0] ^= 1;
    WriteBytes(dir / "OTHER.PAL", other);
    ExpectFailure({"create", "NO.ART", "--from", "x/TILES000.txt", "--palette", "OTHER.PAL"},
                  "x/TILES000.txt: OTHER.PAL is not the palette the tiles were extracted with "
                  "(GAME.PAL, CRC-32 " +
                      CrcText(game) + ")\n");
    // With the named palette gone and no other given, create must stop rather than fall back to
    // copying the indices.
    std::filesystem::remove(dir / "GAME.PAL");
    ExpectFailure({"create", "NO.ART", "--from", "x/TILES000.txt"}, "Cannot open GAME.PAL\n");
    EXPECT_FALSE(FileExists(dir / "NO.ART"));
}

TEST_F(ArttoolTest, ImageSizesAreCheckedBeforeAnyIsDecoded) {
    // One such image is 1,073,676,289 pixels. Two stay just below 2^31 = 2,147,483,648 bytes and
    // three go beyond it, which is why three are used.
    WriteBytes(dir / "big.png", DeclaredPng(32767, 32767));
    std::string manifest = "version 1\ncount 3\n";
    for (int t = 0; t < 3; t++) manifest += "tile " + std::to_string(t) + " big.png 0,0 0,none,0\n";
    WriteText(dir / "M.txt", manifest);
    // Both ways of naming images, by manifest and on the command line, have to add up the sizes
    // first.
    for (auto args : {std::vector<std::string>{"create", "T.ART", "--from", "M.txt"},
                      {"create", "T.ART", "0", "big.png", "big.png", "big.png"}}) {
        SCOPED_TRACE(args.size());
        ExpectFailure(args, "T.ART would be larger than 2 GB\n");
        int status = 0;
        // A second run of the same command, this time for its memory. The limit of 400 MB is far
        // below the 1 GB that one decoded image would take at a byte a pixel.
        const long peak = PeakKilobytes(ARTTOOL_PATH, args, dir.path(), &status);
        EXPECT_EQ(status, 1);
        EXPECT_LT(peak, 400L * 1024) << "no image was decoded";
        EXPECT_FALSE(FileExists(dir / "T.ART"));
    }
}

TEST_F(ArttoolTest, ManifestImagesStayInTheirFolder) {
    ASSERT_TRUE(std::filesystem::create_directories(dir / "m/sub"));
    // This image exists and is valid, so a refusal can only be due to where it lies.
    WritePng(dir / "x.png", Indexed(2, 2, [](int, int) { return 1; }));
    WritePng(dir / "m/sub/y.png", Indexed(2, 2, [](int, int) { return 2; }));
    const std::string head = "version 1\ncount 1\n";
    // Image names count from the manifest's folder, m. The second path starts inside it and climbs
    // out, and the absolute one is refused as well. An empty message marks the path that must
    // work. It stays last, since it leaves T.ART behind and the refused cases check that there is
    // none.
    struct {
        std::string image, message;
    } cases[] = {
        {"../x.png", "m/M.txt:3: ../x.png lies outside the manifest's folder\n"},
        {"sub/../../x.png", "m/M.txt:3: sub/../../x.png lies outside the manifest's folder\n"},
        {dir / "x.png", "m/M.txt:3: " + dir / "x.png" + " lies outside the manifest's folder\n"},
        {"sub/y.png", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.image);
        WriteText(dir / "m/M.txt", head + "tile 0 " + c.image + " 0,0 0,none,0\n");
        if (c.message.empty()) {
            EXPECT_EQ(Run({"create", "T.ART", "--from", "m/M.txt"}).status, 0);
        } else {
            ExpectFailure({"create", "T.ART", "--from", "m/M.txt"}, c.message);
            EXPECT_FALSE(FileExists(dir / "T.ART"));
        }
    }
}

}  // namespace

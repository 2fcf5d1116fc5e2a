// The demo's generators of interface art and the gamma table, run as programs,
// and the scripts that make the data set, move it into place and rebuild it.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>

#include "gondra/zbitmap.h"
#include "pc/memory.h"
#include "testutil.h"
#include "toolkit/gfx.h"

namespace {

// Runs the generator in an empty folder and views the bytes it wrote in place as a ZBITMAP, so the
// size checks must pass before a pixel is read.
TEST(DemoData, CursorIsAnOutlinedArrowWithItsTipTopLeft) {
    TempDir dir;
    ASSERT_EQ(RunProgram(MAKEGUI_PATH, {dir.path()}, dir.path()).status, 0);
    const Bytes b = ReadBytes(dir / "MOUSE1.ZBM");
    ASSERT_GE(b.size(), sizeof(ZBITMAP));
    const ZBITMAP* bm = reinterpret_cast<const ZBITMAP*>(b.data());
    EXPECT_EQ(bm->bitModel, BM_TRAW);
    EXPECT_EQ(bm->tcolor, 255);
    // A row takes stride bytes, of which the first cols are picture. Both checks stop the test on
    // failure, because the loops below index data by stride and would otherwise run past the
    // buffer.
    ASSERT_GE(bm->stride, bm->cols);
    ASSERT_EQ(b.size(), sizeof(ZBITMAP) + size_t(bm->rows) * bm->stride);
    // Positions outside the bitmap read as 255, the transparent colour, so a white pixel on the
    // very edge counts as touching the outside.
    auto at = [&](int x, int y) -> int {
        if (x < 0 || y < 0 || x >= bm->cols || y >= bm->rows) return 255;
        return bm->data[y * bm->stride + x];
    };
    EXPECT_EQ(at(0, 0), 0) << "the hot spot is drawn";
    int white = 0;
    for (int y = 0; y < bm->rows; y++)
        for (int x = 0; x < bm->cols; x++) {
            const int c = at(x, y);
            ASSERT_TRUE(c == 0 || c == 15 || c == 255) << x << "," << y;
            if (c != 15) continue;
            white++;
            // Only the four direct neighbours count; white may meet a transparent pixel
            // diagonally.
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                EXPECT_NE(at(x + dx, y + dy), 255)
                    << "white touches the outside at " << x << "," << y;
        }
    EXPECT_GT(white, 20);
    // The padding between cols and stride has to be transparent as well.
    for (int y = 0; y < bm->rows; y++)
        for (int x = bm->cols; x < bm->stride; x++) EXPECT_EQ(bm->data[y * bm->stride + x], 255);
}

// Undoes the trimming: each printable glyph is put back into an 8 x 8 cell and compared with the
// PC character it came from. Codes outside ' '..'~' must have no advance.
TEST(DemoData, FontHoldsThePcCharactersTrimmed) {
    TempDir dir;
    ASSERT_EQ(RunProgram(MAKEGUI_PATH, {dir.path()}, dir.path()).status, 0);
    const Bytes b = ReadBytes(dir / "FONT1.ZFN");
    ASSERT_GE(b.size(), sizeof(ZFONT));
    const ZFONT* f = reinterpret_cast<const ZFONT*>(b.data());
    EXPECT_EQ(f->type, FT_MONO);
    EXPECT_EQ(f->totalSize, b.size());
    EXPECT_GE(f->height, 8);
    // Glyph data follows the header, one byte per column, so offset + cols of a glyph may not
    // exceed this.
    const size_t dataSize = b.size() - sizeof(ZFONT);
    // The space has no columns to draw, yet still moves the pen.
    EXPECT_EQ(f->info[' '].cols, 0);
    EXPECT_GT(f->info[' '].hspace, 0);
    for (int ch = 0; ch < 256; ch++) {
        const CHARINFO& ci = f->info[ch];
        if (ch <= ' ' || ch > '~') {
            if (ch != ' ') {
                EXPECT_EQ(ci.hspace, 0) << ch;
            }
            continue;
        }
        // A cell is 8 bytes, one per row from the top, with bit 7 as the leftmost pixel.
        const uint8_t* cell = pcLinear(kBiosFont8x8) + ch * 8;
        ASSERT_GT(ci.cols, 0) << ch;
        ASSERT_LE(ci.rows, 8) << ch;
        ASSERT_LE(ci.offset + ci.cols, dataSize) << ch;
        EXPECT_EQ(ci.hspace, ci.cols) << ch;
        // Put the glyph back into a cell at the character set's leftmost inked column.
        uint8_t ink = 0;
        for (int r = 0; r < 8; r++) ink |= cell[r];
        // The OR of all rows has a bit set for each column with ink, so its leading zeros count
        // the blank columns trimmed at the left. For ink 0x3C that is 2, and glyph column 0 goes
        // back to bit 0x20.
        const int left = std::countl_zero(ink);
        uint8_t back[8] = {};
        for (int c = 0; c < ci.cols; c++)
            for (int r = 0; r < ci.rows; r++)
                if (f->data[ci.offset + c] >> r & 1) {
                    // voffset counts from the baseline, and bit 0 of a column is the glyph's top
                    // row. With baseline 7 and voffset -6, bit 2 lands in cell row 3.
                    const int row = f->baseline + ci.voffset + r;
                    ASSERT_TRUE(row >= 0 && row < 8) << ch;
                    back[row] |= uint8_t(0x80 >> (left + c));
                }
        // Equality works both ways: no pixel was lost in trimming and none was added.
        EXPECT_EQ(memcmp(back, cell, 8), 0) << "character " << char(ch);
    }
}

// The file is 16 tables of 256 bytes, with level n starting at n * 256.
TEST(DemoData, GammaLevelsStartAtIdentityAndBrighten) {
    TempDir dir;
    ASSERT_EQ(RunProgram(MAKEGAMMA_PATH, {dir / "GAMMA.DAT"}, dir.path()).status, 0);
    const Bytes g = ReadBytes(dir / "GAMMA.DAT");
    ASSERT_EQ(g.size(), 16u * 256);
    for (int c = 0; c < 256; c++) EXPECT_EQ(g[c], c);
    for (int n = 1; n < 16; n++) {
        const uint8_t* row = &g[n * 256];
        EXPECT_EQ(row[0], 0);
        EXPECT_EQ(row[255], 255);
        for (int c = 1; c < 256; c++) {
            EXPECT_GE(row[c], row[c - 1]) << n << " " << c;
            // Index c - 256 reaches back to the same colour one level lower; n starts at 1, so
            // this stays inside g.
            EXPECT_GE(row[c], row[c - 256]) << n << " " << c;
        }
        // The comparisons above would also pass for 16 equal tables, so one middle colour has to
        // grow strictly at each level.
        EXPECT_GT(row[64], g[(n - 1) * 256 + 64]) << n;
    }
}

std::string Script(const char* name) {
    return std::string(DEMO_DIR) + "/" + name;
}

// The demo's files are moved into the data folder; a file of the user's there
// is left alone, and a file of the demo's that had changed is named.
TEST(DemoData, MovingInKeepsTheUsersFilesAndNamesTheChangedOnes) {
    TempDir stage, data;
    std::filesystem::create_directories(stage / "source");
    std::filesystem::create_directories(data / "source");
    // The rows cover the three outcomes counted below: HALL.ZFA and LUTGEN.INI differ, TORVE.RFF
    // and TILE01.PNG are equal, and NEW.PNG is missing from the data folder.
    const struct {
        const char* name;
        const char* made;    // what the demo makes
        const char* before;  // what the data folder held, null for nothing
    } files[] = {
        {"HALL.ZFA", "hall", "hall, edited"},  {"TORVE.RFF", "rff", "rff"},
        {"NEW.PNG", "png", nullptr},           {"source/LUTGEN.INI", "ini", "ini, edited"},
        {"source/TILE01.PNG", "tile", "tile"},
    };
    for (const auto& f : files) {
        WriteText(stage / f.name, f.made);
        if (f.before) WriteText(data / f.name, f.before);
    }
    // These two names have no counterpart in the stage folder, so the move must not touch them.
    WriteText(data / "MINE.ZFA", "mine");
    WriteText(data / "source/NOTES.TXT", "notes");

    const RunResult r = RunProgram(Script("publish.sh"), {stage.path(), data.path()}, "/");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "The demo's files in " + data.path() +
                         ": 1 new, 2 as they were.\n"
                         "Rewritten, as they differed from what the demo makes: HALL.ZFA "
                         "source/LUTGEN.INI\n"
                         "Other files there are left as they are.\n");
    // Files that differed must now hold the demo's content too, not merely be named in the
    // message.
    for (const auto& f : files) EXPECT_EQ(ReadText(data / f.name), f.made) << f.name;
    EXPECT_EQ(ReadText(data / "MINE.ZFA"), "mine");
    EXPECT_EQ(ReadText(data / "source/NOTES.TXT"), "notes");
}

// The whole demo, without a display, into a folder that does not exist yet:
// every step works from the files it made apart, the import's among them.
TEST(DemoData, RunsIntoANewFolder) {
    TempDir top;
    const std::string data = top / "data";
    // Empty display variables keep the programs from reaching a desktop session of whoever runs
    // the test.
    const RunResult r = RunProgram(Script("demo.sh"), {BUILD_DIR, data}, top.path(),
                                   {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* name : {"HALL.ZFA", "TOUR.ZFA", "imported/FLAME.ZFA", "imported/FLAME.PNG",
                             "imported/TILES000.ART"})
        EXPECT_TRUE(std::filesystem::is_regular_file(data + "/" + name)) << name;
    // Equal bytes would mean that the import added no tiles to its copy.
    EXPECT_NE(ReadBytes(top / "data/imported/TILES000.ART"), ReadBytes(top / "data/TILES000.ART"))
        << "the import grew its own copy of the tile art";
}

// The data set made from nothing, then its tables, tile art and archives made
// again by source/REBUILD.sh with the programs on the PATH: the same bytes,
// the backdrop (tile 17, 320 x 200) included.
TEST(DemoData, RebuildMakesEveryTableTileAndArchiveAgain) {
    // elsewhere is only the working folder of the rebuild; it must still be empty at the end,
    // which shows that the script writes beside its data and not where it was started.
    TempDir data, elsewhere;
    const RunResult made = RunProgram(Script("makedata.sh"), {BUILD_DIR, data.path()}, "/");
    ASSERT_EQ(made.status, 0) << made.out << made.err;

    std::vector<std::string> rebuilt;
    for (const std::string& name : ListDir(data.path()))
        for (const char* ext : {".PLU", ".TLU", ".ART", ".RFF"})
            if (name.ends_with(ext)) rebuilt.push_back(name);
    // The exact count also keeps the comparison below from passing on an empty or short list.
    EXPECT_EQ(rebuilt.size(), 14u + 1 + 1 + 2);
    std::map<std::string, Bytes> first;
    for (const std::string& name : rebuilt) {
        first[name] = ReadBytes(data / name);
        // With the originals gone, a file that the script fails to make cannot pass as rebuilt.
        std::filesystem::remove(data / name);
    }
    // The build's own programs come first, ahead of any installed under the same names.
    const std::string path = std::string(BUILD_DIR) + "/bin:" + getenv("PATH");
    const RunResult r =
        RunProgram(data / "source/REBUILD.sh", {}, elsewhere.path(), {{"PATH", path}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const std::string& name : rebuilt) EXPECT_EQ(ReadBytes(data / name), first[name]) << name;

    const Bytes art = ReadBytes(data / "TILES000.ART");
    // 16 bytes of header, then 8 for each of 18 tiles: width 2, height 2, animation word 4.
    ASSERT_GE(art.size(), 16u + 18 * 8);
    EXPECT_EQ(Get32(art, 8), 0u);
    // The offsets below hold only for 18 tiles: widths start at 16 and heights at 16 + 36 = 52, so
    // tile 17 has its width at 50 and its height at 86.
    ASSERT_EQ(Get32(art, 12), 17u) << "tiles 0..17";
    EXPECT_EQ(Get16(art, 16 + 2 * 17), 320);
    EXPECT_EQ(Get16(art, 16 + 2 * 18 + 2 * 17), 200);
    EXPECT_EQ(ListDir(elsewhere.path()), std::vector<std::string>{});
}

}  // namespace

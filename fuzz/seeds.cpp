// Writes the seed corpus of every fuzz target into FOLDER/<target>/, made
// with the tests' own fixture writers.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "artpng.h"
#include "artwriter.h"
#include "editkeys.h"
#include "mapwriter.h"
#include "rffimage.h"
#include "seqwriter.h"
#include "testutil.h"
#include "zfawriter.h"

// Builds each seed in memory and hands it to Seed, which stores it under the target's folder. The
// helpers lay out bytes in the order the fuzz targets take them apart, so a change to a target's
// input layout has to be made here too. main sets gRoot before anything else, since Seed and Png
// both derive their paths from it.
static std::string gRoot;

// The result of mkdir is not looked at: from a target's second seed on, the folder is already
// there and the call just fails.
static void Seed(const char* target, const char* name, const Bytes& bytes) {
    const std::string dir = gRoot + "/" + target;
    mkdir(dir.c_str(), 0777);
    WriteBytes(dir + "/" + name, bytes);
}

static Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts) Append(out, p);
    return out;
}

// Values wrap at 256: with step 3, byte 85 is 255 and byte 86 is 258 - 256 = 2.
static Bytes Ramp(size_t n, int step) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = uint8_t(i * size_t(step));
    return b;
}

// A bitmap record of `model` with a pattern in its rows.
static Bytes Bitmap(uint8_t model, uint16_t cols, uint16_t rows, uint16_t stride) {
    // The header is 12 bytes: model, a zero byte and five 16-bit words. The pixel data counts
    // stride, not cols, so a 6 x 5 bitmap with stride 8 has 40 bytes of it.
    Bytes b = {model, 0};
    for (uint16_t v : {cols, rows, stride, uint16_t(0), uint16_t(0)}) Put16(b, v);
    Append(b, Pattern(size_t(rows) * stride, 5));
    return b;
}

// A font of `type` whose characters 32..127 are `cols` x `rows` glyphs.
static Bytes Font(uint16_t type, uint8_t cols, uint8_t rows) {
    // 2080 is a 32-byte header plus 256 character entries of 8 bytes; the glyph data follows.
    Bytes b(2080, 0);
    b[6] = uint8_t(type);
    b[12] = 32;   // startChar
    b[13] = 127;  // endChar
    b[15] = rows;
    b[17] = 1;  // charSpace
    // Type 0 packs eight rows of a column into a byte, other types take a byte per pixel. A 5 x 9
    // glyph of type 0 needs 5 * 2 = 10 bytes, a 4 x 6 glyph of type 1 needs 24.
    const size_t glyph = size_t(cols) * (type == 0 ? (rows + 7u) / 8u : rows);
    for (int c = 32; c < 128; c++) {
        // Offsets count from the end of the entry table, so this must be read before the glyph is
        // appended: with 10-byte glyphs, character 32 gets 0 and character 33 gets 10.
        const uint32_t offset = uint32_t(b.size() - 2080);
        std::memcpy(&b[32 + size_t(c) * 8], &offset, 4);
        b[32 + size_t(c) * 8 + 4] = cols;
        b[32 + size_t(c) * 8 + 5] = rows;
        b[32 + size_t(c) * 8 + 6] = uint8_t(cols + 1);
        // The negative height as a signed byte: 9 rows are stored as 247, which is -9.
        b[32 + size_t(c) * 8 + 7] = uint8_t(-rows);
        Append(b, Pattern(glyph, uint8_t(c)));
    }
    return b;
}

// The gui target's input: position, the bitmap's length, bitmap, font.
static Bytes GuiInput(int16_t x, int16_t y, const Bytes& zbm, const Bytes& zfn) {
    Bytes b;
    Put16(b, uint16_t(x));
    Put16(b, uint16_t(y));
    // Only the bitmap has a length; the font is whatever follows it. The field holds 16 bits, so
    // the bitmap must stay below 65536 bytes.
    Put16(b, uint16_t(zbm.size()));
    return Concat({b, zbm, zfn});
}

// The PNG writer only writes to a file, so the image goes through a temporary one in gRoot. If
// writing fails the result is empty, and so is the seed made from it.
static Bytes Png(int w, int h, const Bytes& pal) {
    const std::string path = gRoot + "/seed.png";
    Bytes columns = Pattern(size_t(w) * size_t(h), 9);
    if (!artWriteTilePng(path.c_str(), w, h, columns.data(), pal.data())) return {};
    Bytes b = ReadBytes(path);
    remove(path.c_str());
    return b;
}

// The editloop target's input: the key part spelled with its actions, then a ZFA file.
struct Key {
    uint8_t action;
    // 0..3 picks from kEditModifiers; a negative value marks a raw byte that must not be looked up
    // as an action.
    int modifier = 0;
};
static Bytes EditInput(const std::vector<Key>& keys, const Bytes& zfa) {
    Bytes part;
    // The action has to be in kEditActions, because EditActionByte gives the last entry's index
    // for one it does not find. Keypad slash with Shift is index 26 with 1 << 6, byte 90.
    for (const Key& k : keys)
        part.push_back(k.modifier < 0 ? k.action : EditActionByte(k.action, k.modifier));
    Bytes b;
    // The length counts bytes of the key part, including the two motion bytes of each drag.
    Put16(b, uint16_t(part.size()));
    return Concat({b, part, zfa});
}
// Two of these must follow every EA_DRAG, or the target takes the next actions as motion. -5 is
// stored as 251 and read back as -5.
static Key Byte(int8_t v) {  // a drag's motion, as it stands
    return {uint8_t(v), -1};
}

// One frame whose layer 0 is tile 1 at (x, y) with `zoom`, under the origin (ox, oy).
static Bytes OneLayer(int32_t ox, int32_t oy, int32_t x, int32_t y, int32_t zoom) {
    ZFA_HEADER h{};
    memcpy(h.signature, "ZFA\x1A", 4);
    h.version = 0x0200;
    h.nFrames = 1;
    h.ticksPerFrame = 5;
    h.x = ox;
    h.y = oy;
    FRAME f{};
    f.layers[0] = {1, x, y, zoom, 0, 0, 0, 0};
    // The frame follows the header directly, both copied as they lie in memory; fields not set
    // above are zero.
    Bytes b(sizeof h + sizeof f);
    memcpy(b.data(), &h, sizeof h);
    memcpy(b.data() + sizeof h, &f, sizeof f);
    return b;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 1;
    }
    gRoot = argv[1];
    // Makes only the last folder of the path, so its parent must exist.
    mkdir(gRoot.c_str(), 0777);

    Seed("zfa", "v2-empty", MakeZfaV2(0));
    Seed("zfa", "v2-three", MakeZfaV2(3));
    Seed("zfa", "v1-spans",
         MakeZfaV1(40, 30, 40,
                   {{0, 20, 0, 7, 1, 2, 3, -4, 5},
                    {10, 40, 0, 8, 0, -5, 6, 7, 1},
                    {5, 9, 1, 9, 0, 0, 0, 0, 0}}));

    Seed("seq", "v1", OldImage(0x0100, {0x0F123456, 0xFFFFFFFF}, 4));
    Seed("seq", "v2.0", OldImage(0x0200, {0x0123456789ABCDEF}, 8));
    Seed("seq", "v2.2", OldImage(0x0202, {0xFEDCBA9876543210, 1}, 8));
    Seed("seq", "v3", V3Image({0x1122334455667788, 0}));

    // Each list pairs a record that has extra bytes with one that has none.
    Map4 map;
    map.sectors = {{SectorRec(1, 2, 1), Pattern(60, 11)}, {SectorRec(3, 4, 0), {}}};
    map.walls = {{WallRec(5, 2), Pattern(24, 12)}, {WallRec(6, 0), {}}};
    SpriteFields sprite;
    sprite.flags = 0;
    sprite.tile = 3;
    sprite.scale = 64;
    sprite.x = 1;
    map.sprites = {{SpriteRec(sprite), Pattern(60, 13)}, {SpriteRec(SpriteFields{}), {}}};
    Seed("map", "v4", map.Build());
    Seed("map", "v4-empty", Map4().Build());

    // The 0 x 0 tile between the other two has no pixels, so the third tile's pixels come right
    // after the first's.
    const Bytes art = MakeArt(0, {{2, 3, 0x01020304}, {0, 0}, {4, 1, 0x00FF0000}});
    Seed("art", "three", art);
    Seed("art", "later", MakeArt(100, {{8, 8}}));

    const Bytes palette = Ramp(768, 1);
    Seed("png", "tile", Png(3, 2, palette));
    Seed("png", "wide", Png(17, 1, palette));

    RffImage rff;
    rff.items = {{"MOUSE1", ".ZBM", Bitmap(1, 4, 4, 4)},
                 {"TORVE", ".PAL", palette, 1 | 8},
                 {"FONT1", ".ZFN", Font(0, 5, 9), 1 | 16}};
    Seed("rff", "three", MakeRff(rff));
    Seed("rff", "empty", MakeRff(RffImage{}));

    // Mixes spacing, hex, a negative number and both line endings; the last two lines are
    // malformed, a section without its bracket and a line without an equals sign.
    Seed("ini", "lutgen",
         Text("; tables\nNumPalLookups = 32\nWeightR=3\nWeightG = 0x4\nWeightB=-1\n"
              "GamePal = GAME.PAL\r\n[View]\nGamma=2\n[Other\nbad line\n"));
    Seed("ini", "torve", Text("[view]\n  Gamma = 7 ; seven\n"));

    Seed("gui", "mono", GuiInput(10, 20, Bitmap(1, 6, 5, 8), Font(0, 5, 9)));
    // Crosses two edges of the 320 x 200 clip area: columns start at -3, and rows 195..210 run
    // past 199.
    Seed("gui", "color", GuiInput(-3, 195, Bitmap(0, 16, 16, 16), Font(1, 4, 6)));

    // No lengths separate the parts, so a part of another size would shift those after it.
    Seed("lutgen", "ramps", Concat({Ramp(768, 1), Ramp(768, 3), Ramp(256, 1)}));

    const Bytes three = MakeZfaV2(3);
    Seed(
        "editloop", "layer-keys",
        EditInput(
            {{kScanV},       {kScanRight},  {kScanEnter},     {kScanPadSlash},   {kScanPadSlash, 1},
             {kScanPadStar}, {kScanComma},  {kScanPeriod, 1}, {kScanT},          {kScanX},
             {kScanY},       {kScanR},      {kScanP},         {kScanPadPlus, 2}, {kScanPad0},
             {kScanUp},      {kScanLeft},   {kScanPgUp},      {kScanPgUp, 1},    {kScanPgDn, 1},
             {kScanIns, 2},  {kScanDel, 3}, {kScanIns, 3},    {kScan2},          {kScanEnd},
             {kScanIns},     {kScanHome},   {kScanMinus},     {kScanEquals}},
            MakeZfaV2(0)));
    // O stays down from the first EA_HOLD_O to the second, so the drag by (10, -5) comes in origin
    // mode and the one by (-20, 7) outside it.
    Seed("editloop", "origin",
         EditInput({{EA_HOLD_O},
                    {kScanRight},
                    {kScanLeft, 2},
                    {EA_DRAG},
                    Byte(10),
                    Byte(-5),
                    {EA_HOLD_O},
                    {EA_DRAG},
                    Byte(-20),
                    Byte(7),
                    {kScanDown}},
                   three));
    // The hex numbers are scan codes, looked up like the named ones: 0x0B, the 0 key, becomes
    // index 39.
    Seed("editloop", "dialogs",
         EditInput(
             {{kScanF},   {0x04},       {0x0B},       {kScanEnter}, {kScanP, 3},  {kScanBackspace},
              {0x04},     {kScanEnter}, {kScanF2, 2}, {0x1E},       {0x30},       {kScanEnter},
              {kScanF3},  {kScanEsc},   {kScanSpace}, {kScanEsc},   {kScanEnter}, {kScanEsc},
              {kScanEsc}, {0x0F},       {kScanSpace}},
             three));
    // Origin, position and zoom start at the ends of int32_t, where one more step outwards has no
    // representable result.
    Seed("editloop", "limits",
         EditInput({{kScanRight},
                    {kScanPadSlash},
                    {kScanPadStar, 1},
                    {EA_DRAG},
                    Byte(100),
                    Byte(-100),
                    {EA_HOLD_O},
                    {kScanRight},
                    {kScanLeft, 2},
                    {EA_HOLD_O}},
                   OneLayer(INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX)));
    // Eight bytes: the signature, version 0x0200 low byte first and two zeros, so the file ends
    // inside its header.
    Seed(
        "editloop", "damaged",
        EditInput({{kScanEquals}, {kScanF2}, {0x1E}, {kScanEnter}, {kScanF3}, {0x1E}, {kScanEnter}},
                  Bytes{'Z', 'F', 'A', 0x1A, 0, 2, 0, 0}));
    Seed("editloop", "version-1",
         EditInput({{kScan2}, {kScanV}, {kScanEsc}, {kScanDel}},
                   MakeZfaV1(12, 30, 40, {{0, 12, 0, 2, 0x110, -3, 4, 5, 6}})));

    // The target itself writes tile0000.png, as a 2 x 3 image, so the seed needs only the text.
    Seed("manifest", "extracted",
         Text("# TILES000.ART as arttool extract wrote it\nversion 1\ncount 3\n"
              "tile 0 tile0000.png 2,-3 0,none,0\ntile 1 empty 0,0 5,forward,3 size 0x9\n"
              "tile 2 empty -128,127 31,backward,15 bits 0x80000020\n"));
    // Tile 7 lies outside a count of 1, and spin is none of the animation words used above.
    Seed("manifest", "bad-line", Text("version 1\ncount 1\ntile 7 tile0000.png 1,2 0,spin,0\n"));

    // LCtrl is pressed and released around the tap line, so F2 and a arrive while it is down.
    Seed("script", "keys",
         Text("# demo\npress LCtrl\ntap F2 a\nrelease LCtrl\ntype Hello, World!\n"
              "mouse 10 -20\nbutton left down\nbutton left up\nclick right\nwait 5\n"));
    return 0;
}

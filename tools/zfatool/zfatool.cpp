// zfatool: shows ZFA animations' contents and draws their frames as the editor does.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "artpng.h"
#include "artread.h"
#include "cli.h"
#include "gif.h"
#include "gifread.h"
#include "globals.h"
#include "import.h"
#include "pc/dos.h"
#include "render.h"
#include "tile.h"
#include "zfajson.h"
#include "toolkit/misc.h"
#include "toolkit/resource.h"
#include "toolkit/zheap.h"
#include "zfaedit.h"

// Turns one command line into an ARGS record, checks which options go with which command, and then
// takes one of three routes. Create turns JSON into file bytes, and import turns images into ART
// tiles plus an animation that shows them. The other commands load an animation into the global
// gZFA, from which the printing and drawing functions read instead of taking it as a parameter.
// Output paths are settled before a data folder is entered, because rendering reads its data from
// the current folder. Errors go through the cli functions, and the code after such a call counts
// on it not returning.
enum : int32_t {
    SW_JSON,
    SW_OUT,
    SW_DIR,
    SW_FRAME,
    SW_TIME,
    SW_DATA,
    SW_SCALE,
    SW_CROP,
    SW_TRANSPARENT,
    SW_FROM,
    SW_ART,
    SW_FIRST,
    SW_PALETTE,
    SW_ORIGIN,
    SW_HOTSPOT,
    SW_TICKS,
    SW_REPLACE,
    SW_PLACE,
    SW_COLS
};

// The last field says whether the option takes a value, which reaches Parse as `param`; the row
// with a null name ends the table. A new option needs a row here, a case in Parse and a check in
// main against the commands it doesn't go with.
static const CLI_OPTION kOptions[] = {
    {"--json", SW_JSON, false},
    {"-o", SW_OUT, true},
    {"-d", SW_DIR, true},
    {"--frame", SW_FRAME, true},
    {"--time", SW_TIME, true},
    {"--data", SW_DATA, true},
    {"--scale", SW_SCALE, true},
    {"--crop", SW_CROP, false},
    {"--transparent", SW_TRANSPARENT, false},
    {"--from", SW_FROM, true},
    {"--art", SW_ART, true},
    {"--first", SW_FIRST, true},
    {"--palette", SW_PALETTE, true},
    {"--origin", SW_ORIGIN, true},
    {"--hotspot", SW_HOTSPOT, true},
    {"--ticks", SW_TICKS, true},
    {"--replace", SW_REPLACE, false},
    {"--place", SW_PLACE, true},
    {"--cols", SW_COLS, true},
    {nullptr, 0, false},
};

// Several defaults named here are set elsewhere and must change with them: the 8 columns in Draw,
// scale 1 in ARGS.
static const char kUsage[] =
    "Usage:  zfatool info FILE.ZFA [--json]\n"
    "        zfatool render FILE.ZFA -o OUT.png [--frame N | --time TICKS] [drawing options]\n"
    "        zfatool frames FILE.ZFA -d DIR [drawing options]\n"
    "        zfatool gif FILE.ZFA -o OUT.gif [--transparent] [drawing options]\n"
    "        zfatool sheet FILE.ZFA -o SHEET.png [--cols N] [--transparent] [--json]\n"
    "                [drawing options]\n"
    "        zfatool create FILE.ZFA --from FILE.json\n"
    "        zfatool import ANIM.gif|FRAME.png... -o FILE.ZFA --art TILESnnn.ART --first TILE\n"
    "                [--palette GAME.PAL | --data DIR] [--origin X,Y]\n"
    "                [--hotspot X,Y|center|bottom] [--place screen] [--ticks N] [--replace]\n"
    "\n"
    "  info     shows the header and every frame's used layers, trigger and sound;\n"
    "           --json gives the same as JSON\n"
    "  render   draws one frame (default: the first) as an indexed PNG\n"
    "  frames   draws every frame as DIR/frameNNNN.png\n"
    "  gif      writes an animated GIF looping at the animation's speed;\n"
    "           --transparent leaves the background transparent\n"
    "  sheet    draws every frame into one PNG grid of N columns (default: up\n"
    "           to 8); --json writes SHEET.json beside it with each frame's box\n"
    "           and duration\n"
    "  create   writes the ZFA file the JSON of info --json describes\n"
    "  import   makes each frame of the GIF, or each PNG, a new tile of the ART\n"
    "           file (FIRST, FIRST + 1, ...; --replace lets them take the place of\n"
    "           tiles already there) and the ZFA file that shows them, each\n"
    "           image's hot spot (default: its bottom centre) on the origin\n"
    "           (default: 160,100). Colours not in the game palette (GAME.PAL,\n"
    "           or the colours the data in the current folder or DIR shows)\n"
    "           take the closest. --place screen takes whole 320 x 200\n"
    "           screens, as gif --transparent writes them, drawn where they\n"
    "           stand. --ticks sets the ticks per frame (default: the GIF's\n"
    "           most common delay, or 5)\n"
    "\n"
    "Frames are drawn as the editor draws them, from TORVE.RFF (and the loose\n"
    "files beside it), TILESnnn.ART and TORVE.INI in the current folder, in the\n"
    "colours the screen shows. Drawing options:\n"
    "  --data DIR   takes the data from DIR instead\n"
    "  --scale N    1: 320 x 200 (default), 2: the editor's 640 x 400\n"
    "  --crop       keeps only the box of the pixels the frames draw\n"
    "  --help, -?   shows this text\n"
    "  --version    shows the version\n";

// Ticks count from 0, so the last valid time is Duration() - 1. It is 0 for an animation without
// frames, which Draw refuses before using that bound.
static int32_t Duration() {
    return gZFA->nFrames * gZFA->ticksPerFrame;  // at most 1,024 x 32,767
}

// The version word holds the major number in its high byte and the minor in its low one: 0x0201
// prints as 2.1. Time runs at 120 ticks a second, so 60 ticks print as 0.500 s.
static void Info(const char* path, int32_t fileVersion) {
    printf("%s: version %i.%i, %i frames of %i ticks, duration %i ticks (%.3f s), origin %i,%i\n",
           path, fileVersion >> 8, fileVersion & 0xFF, int(gZFA->nFrames), int(gZFA->ticksPerFrame),
           int(Duration()), Duration() / 120.0, int(gZFA->x), int(gZFA->y));
    for (int32_t f = 0; f < gZFA->nFrames; f++) {
        const FRAME& frame = gZFA->frames[f];
        printf("frame %i: trigger %i, sound %i, volume %i, priority %i\n", int(f),
               int(frame.triggerId), int(frame.soundId), frame.volume, frame.priority);
        for (int32_t l = 0; l < kMaxLayers; l++) {
            const TILE_FRAME& t = frame.layers[l];
            // A layer whose tile is 0 or less counts as unused. The number printed is the layer's
            // own slot, so the list can have gaps.
            if (t.id <= 0) continue;
            const std::string names = zfaFlagNames(t.flags, ",", "");
            printf(
                "  layer %i: tile %i, x %i, y %i, zoom %i, angle %i, shade %i, palookup %i, "
                "flags 0x%X%s%s%s\n",
                int(l), int(t.id), int(t.x), int(t.y), int(t.zoom), int(t.angle), int(t.shade),
                int(t.palookup), unsigned(t.flags), names.empty() ? "" : " (", names.c_str(),
                names.empty() ? "" : ")");
        }
    }
}

// The file a ZFA name stands for: the editor's loader gives every name the
// extension .ZFA, so no other is taken.
static std::string ZfaPath(const char* path) {
    // The split serves only to look at the extension. `walk` and `walk.zfa` both pass, while
    // `walk.gif` ends the program. The extension is then changed in a local copy, as
    // ChangeExtension works in place.
    char drive[kMaxPath], folder[kMaxPath], name[kMaxPath], ext[kMaxPath];
    dosSplitPath(path, drive, folder, name, ext);
    if (ext[0] != '\0' && strcasecmp(ext, ".ZFA") != 0) cliFail("%s is not a .ZFA file\n", path);
    char file[kMaxPath];
    snprintf(file, sizeof file, "%s", path);
    ChangeExtension(file, ".ZFA");
    return file;
}

// Load needs the heap before it calls Resource::Alloc, and Import starts it before renderInit. The
// two serve different commands, so one run creates one heap at most.
static void StartHeap() {
    Resource::heap = new ZHeap(int32_t(dpmiDetermineMaxRealAlloc()));
}

// Loads the animation with the editor's loader; its errors end the program.
static int32_t Load(const char* path) {
    // Settled first, so that a wrong extension ends the program before any memory is taken; the
    // same name opens the file again below.
    const std::string file = ZfaPath(path);
    StartHeap();
    // LoadZFA takes no destination, so the buffer and the name must both be set before the call.
    // The buffer stays allocated, since Info and Draw go on reading gZFA until the program ends.
    gZFA = static_cast<EditZFA*>(Resource::Alloc(kEditBufferSize));
    SetZFAName(path);
    if (!LoadZFA()) cliFail("Cannot open %s\n", path);
    // The version word as the file has it; the loader converts version 1.
    uint8_t head[6] = {};
    int h = dosOpen(file.c_str(), O_RDONLY | O_BINARY);
    if (h != -1) {
        FileRead(h, head, sizeof head);
        dosClose(h);
    }
    // The word lies at offsets 4 and 5, low byte first: the bytes 01 02 give 0x0201.
    return head[4] | head[5] << 8;
}

// An output path as typed, made absolute before the data folder is entered.
static std::string Absolute(const std::string& cwd, const char* path) {
    // With /work as the current folder, `out.png` becomes `/work/out.png`; a path that starts with
    // a slash stays as it is.
    return path[0] == '/' ? path : cwd + "/" + path;
}

// `path` is where the bytes go and `shown` is the name as the user typed it, used for both the
// error and the success line. The two differ when the path had to be made absolute. The size is
// checked first because FileSaveReplacing takes a 32-bit length, and the name is printed only once
// the write has succeeded.
static void Save(const std::string& path, const void* bytes, size_t size, const char* shown,
                 const char* backupExt = nullptr) {
    if (size > size_t(INT32_MAX) ||
        !FileSaveReplacing(path.c_str(), bytes, int32_t(size), backupExt))
        cliCannotWrite(shown);
    printf("%s\n", shown);
}

// `path` and `shown` play the same parts as in Save. Draw asks for transparency only for a sheet;
// render and frames keep the default.
static void SavePng(const std::string& path, const PICTURE& p, const std::vector<uint8_t>& pal,
                    const char* shown, bool transparent = false) {
    if (!artWritePng(path.c_str(), p.width, p.height, p.pixels.data(), pal.data(), transparent))
        cliCannotWrite(shown);
    printf("%s\n", shown);
}

// zfatool create: the JSON's animation, byte for byte.
static void Create(const char* path, const char* from) {
    // The name is checked before the JSON is read, and nothing is written until the whole text has
    // converted, so bad JSON leaves an existing animation as it was. The message starts with its
    // line number, so the error reads like `walk.json:12: ...`.
    const std::string file = ZfaPath(path);
    std::vector<uint8_t> zfa;
    std::string message;
    const std::vector<uint8_t> json = cliReadFile(from);
    if (!zfaFromJson(std::string(json.begin(), json.end()), &zfa, &message))
        cliFail("%s:%s\n", from, message.c_str());
    Save(file, zfa.data(), zfa.size(), path, ".BAK");
}

// The frame pictures a sheet of `cols` columns holds, and the JSON of their
// boxes and durations.
static PICTURE Sheet(const std::vector<PICTURE>& cells, int32_t cols, uint8_t background) {
    // Needs at least one cell, and all cells of the size of the first. Draw sees to both: it
    // refuses an animation without frames and crops each picture to the same box.
    const int32_t w = cells[0].width, h = cells[0].height;
    // Rounds up, so a partly filled row counts: 10 cells in 8 columns give (10 + 7) / 8 = 2 rows.
    const int32_t rows = (int32_t(cells.size()) + cols - 1) / cols;
    // The whole sheet starts as background, which is what the places after the last cell keep: 10
    // cells in 8 columns leave 6 of them.
    PICTURE sheet{w * cols, h * rows,
                  std::vector<uint8_t>(size_t(w * cols) * size_t(h * rows), background)};
    for (size_t i = 0; i < cells.size(); i++) {
        // Cells run left to right, then down. In 8 columns of 320 x 200 cells, cell 9 lands at x =
        // 9 % 8 * 320 = 320 and y = 9 / 8 * 200 = 200.
        const int32_t x0 = int32_t(i) % cols * w, y0 = int32_t(i) / cols * h;
        // Copied row by row, because a row of the sheet is `cols` times as long as a row of the
        // cell.
        for (int32_t y = 0; y < h; y++)
            std::memcpy(&sheet.pixels[size_t(y0 + y) * size_t(sheet.width) + size_t(x0)],
                        &cells[i].pixels[size_t(y) * size_t(w)], size_t(w));
    }
    return sheet;
}

static std::string SheetJson(const char* image, const PICTURE& sheet, int32_t count, int32_t cols,
                             int32_t w, int32_t h) {
    const int32_t ticks = gZFA->ticksPerFrame;
    // zfaJsonString brings its own quotes, so the format has none around the image name. The row
    // count repeats the rounding in Sheet.
    std::string text = cliFormat(
        "{\"image\": %s, \"width\": %i, \"height\": %i, \"columns\": %i, \"rows\": %i,\n"
        " \"ticksPerFrame\": %i, \"frames\": [",
        zfaJsonString(image).c_str(), int(sheet.width), int(sheet.height), int(cols),
        int((count + cols - 1) / cols), int(ticks));
    // The boxes use the same arithmetic as Sheet and must change together with it. `duration` is
    // in milliseconds, rounded to the nearest: 5 ticks give (5000 + 60) / 120 = 42. It is the same
    // for each frame, as the animation has one speed.
    for (int32_t f = 0; f < count; f++)
        text += cliFormat(
            "%s\n  {\"frame\": %i, \"x\": %i, \"y\": %i, \"w\": %i, \"h\": %i, \"ticks\": %i, "
            "\"duration\": %lli}",
            f ? "," : "", int(f), int(f % cols * w), int(f / cols * h), int(w), int(h), int(ticks),
            ((long long)ticks * 1000 + 60) / 120);
    return text + "\n ]}\n";
}

// The name of the file beside `path` with the extension `ext`.
static std::string Beside(const std::string& path, const char* ext) {
    // A dot counts only after the last slash, so one in a folder's name isn't taken for an
    // extension: `out/s.png` with `.json` gives `out/s.json`, and `a.b/s` gives `a.b/s.json`.
    const size_t slash = path.rfind('/'), dot = path.rfind('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? path.substr(0, dot) : path) + ext;
}

// "X,Y" within lo..hi each.
static bool ParsePoint(const char* text, long lo, long hi, int32_t* x, int32_t* y) {
    // The text is split at its first comma. `x` and `y` are set only when both numbers are good,
    // so a failed call leaves the caller's values alone.
    const char* comma = strchr(text, ',');
    if (!comma) return false;
    const std::string first(text, comma);
    long a, b;
    if (!cliParseNumber(first.c_str(), lo, hi, &a) || !cliParseNumber(comma + 1, lo, hi, &b))
        return false;
    *x = int32_t(a);
    *y = int32_t(b);
    return true;
}

// Goes by the name alone, in any case; the contents aren't looked at. Import and ReadImages both
// choose their route by it.
static bool IsGif(const char* path) {
    const char* ext = strrchr(path, '.');
    return ext && strcasecmp(ext, ".gif") == 0;
}

// The images to import, in the colours of `pal`.
static std::vector<IMPORT_FRAME> ReadImages(const std::vector<const char*>& images,
                                            const std::vector<uint8_t>& pal, const char* palName) {
    std::vector<IMPORT_FRAME> frames;
    std::string message;
    // Silent when every pixel found its exact colour. PNG frames get a warning each, a GIF one for
    // all its frames together.
    auto warn = [&](const char* image, int64_t inexact) {
        if (inexact > 0)
            cliWarn("%s: %lli pixels took the closest colour of %s\n", image,
                    static_cast<long long>(inexact), palName);
    };
    // Looking at the first image is enough, since Import has refused a GIF given together with
    // other images.
    if (IsGif(images[0])) {
        int64_t inexact = 0;
        if (!gifRead(images[0], pal, &frames, &inexact, &message)) cliFail("%s", message.c_str());
        warn(images[0], inexact);
        return frames;
    }
    for (const char* image : images) {
        TILE tile;
        IMAGE_COLORS colors;
        // Lets an image with colours outside `pal` through with the closest ones, and `inexact`
        // then counts the pixels for the warning. Both `tile` and `colors` are made anew for each
        // image, so counts don't add up across files.
        colors.mapForeign = true;
        if (!ReadImage(image, &pal, &tile, &message, &colors)) cliFail("%s", message.c_str());
        warn(image, colors.inexact);
        IMPORT_FRAME f;
        f.picture = {tile.w, tile.h, std::vector<uint8_t>(tile.pixels.size())};
        // A TILE stores its pixels column by column, a PICTURE row by row. In an image 3 wide and
        // 2 high, the pixel at x 1, y 0 moves from index 1 * 2 + 0 = 2 to index 0 * 3 + 1 = 1.
        for (size_t x = 0; x < size_t(tile.w); x++)
            for (size_t y = 0; y < size_t(tile.h); y++)
                f.picture.pixels[y * size_t(tile.w) + x] = tile.pixels[x * size_t(tile.h) + y];
        frames.push_back(std::move(f));
    }
    return frames;
}

// Ends the program; the callers go on as if the range were free, so it must not return.
static void RefuseHeldTiles(const std::string& art, int32_t lo, int32_t hi) {
    cliFail("%s already holds tiles %i..%i: give --replace or another --first\n", art.c_str(),
            int(lo), int(hi));
}

// Tiles lo..hi that `art`, a file of the series TILESnnn.ART, comes to hold
// and another file of the series beside it holds as well: the editor shows
// those of the file it loads last (the series ends at the first file missing).
// Refused without --replace.
static void CheckSeries(const char* art, int32_t lo, int32_t hi, bool replace) {
    const char* base = strrchr(art, '/') ? strrchr(art, '/') + 1 : art;
    auto digit = [&](int i) { return isdigit(static_cast<unsigned char>(base[i])) != 0; };
    // An empty range has nothing to clash, and MergeArt passes one for each side on which the file
    // doesn't grow. The length is tested before the digits, so that positions 5 to 7 exist when
    // they are read: in TILES012.ART they hold 012 and the extension starts at 8.
    if (replace || lo > hi || strlen(base) != 12 || strncasecmp(base, "TILES", 5) != 0 ||
        !digit(5) || !digit(6) || !digit(7) || strcasecmp(base + 8, ".ART") != 0)
        return;
    const int own = atoi(base + 5);
    // Keeps the trailing slash, or is empty for a bare name, so that the file names can simply be
    // appended.
    const std::string folder(art, size_t(base - art));
    for (int n = 0; n < kMaxArtFiles; n++) {
        // Skipped before the open, so that the series doesn't seem to end at the file being
        // written when that one doesn't exist yet.
        if (n == own) continue;
        char name[16];
        snprintf(name, sizeof name, "TILES%03i.ART", n);
        const std::string path = folder + name;
        const int h = dosOpen(path.c_str(), O_RDONLY | O_BINARY);
        if (h == -1) break;
        ARTHEADER other{};
        const bool read = dosRead(h, &other, sizeof other) == long(sizeof other);
        dosClose(h);
        // The overlap of two inclusive ranges, empty when `from` ends up above `to`: new tiles
        // 100..120 against a file holding 110..200 give 110..120. A file whose header can't be
        // read in full or has an invalid range is passed over, and the search goes on.
        const int32_t from = std::max(other.first, lo), to = std::min(other.last, hi);
        if (read && artRangeValid(other) && from <= to) RefuseHeldTiles(path, from, to);
    }
}

// The ART file `art` with the new tiles from `first` on: a file that exists
// keeps its other tiles, and its range grows to hold the new ones.
static std::vector<uint8_t> MergeArt(const char* art, int32_t first, const std::vector<TILE>& added,
                                     bool replace) {
    // Inclusive: 3 tiles from 500 on end at 502. `added` must not be empty, or the range would end
    // before it starts; Import makes sure of that.
    const int32_t last = first + int32_t(added.size()) - 1;
    ARTHEADER header{1, 0, first, last}, was{};
    std::vector<TILE> old;
    // The file the writer replaces: the name as typed, or else in any case.
    char path[kMaxPath];
    struct stat st;
    if (!dosResolvePath(art, path, sizeof path, &st)) cliFail("Cannot read %s\n", art);
    // A mode of 0 is taken to mean that no such file exists yet, and the header then keeps just
    // the range of the new tiles.
    if (st.st_mode != 0) {
        const std::vector<uint8_t> file = cliReadFile(path);
        std::string message;
        if (!ParseArt(art, file.data(), file.size(), &was, true, &old, nullptr, &message))
            cliFail("%s", message.c_str());
        const int32_t lo = std::max(was.first, first), hi = std::min(was.last, last);
        if (lo <= hi && !replace) RefuseHeldTiles(art, lo, hi);
        // The range must stay unbroken, so it also takes in any gap. A file of 256..511 with new
        // tiles 600..602 becomes 256..602, and 512..599 are empty tiles. The series check below
        // then covers 512..602, gap included, because this file comes to hold those numbers too.
        header = {was.version, 0, std::min(was.first, first), std::max(was.last, last)};
        // The range grows below and above what the file held.
        CheckSeries(art, header.first, was.first - 1, replace);
        CheckSeries(art, was.last + 1, header.last, replace);
    } else {
        CheckSeries(art, first, last, replace);
    }
    // Starts with an empty tile for each number of the range; the old and new tiles then go in at
    // their number less header.first.
    std::vector<TILE> tiles(size_t(artTileCount(header)));
    for (size_t i = 0; i < old.size(); i++)
        tiles[size_t(was.first - header.first) + i] = std::move(old[i]);
    // Must come after the old tiles: where the ranges overlap, which takes --replace, the new tile
    // overwrites the old one.
    for (size_t i = 0; i < added.size(); i++) tiles[size_t(first - header.first) + i] = added[i];
    header.numtiles = artTileCount(header);
    // Measured on the merged tiles before the file is built, since the old tiles count towards the
    // limit as well as the new ones.
    if (ArtFileSize(header, tiles) > kMaxArtSize) cliFail("%s would be larger than 2 GB\n", art);
    return BuildArt(header, tiles);
}

// The command line as given.
struct ARGS {
    // The first word is the command. The second is the ZFA file, or for import the first of the
    // images.
    std::vector<const char*> words;
    // Null means the option wasn't given, which is what the checks in main go by.
    const char *out = nullptr, *dir = nullptr, *data = nullptr, *frameText = nullptr,
               *timeText = nullptr, *from = nullptr, *art = nullptr, *palette = nullptr;
    bool json = false, crop = false, transparent = false, replace = false, screen = false;
    // Each default but the scale lies outside what Parse accepts, and so marks an option not
    // given: tile 0 is a valid first tile, hence -1, while columns and ticks start at 1. `--scale
    // 1` can't be told from no --scale at all.
    long scale = 1, cols = 0, first = -1, ticks = 0;
    // Kept apart from `import`, whose point and hot spot values don't show whether the user gave
    // them.
    bool origin = false, hotspot = false;
    IMPORT_OPTIONS import;
};

static void Parse(int argc, char* argv[], ARGS& a) {
    // cliNext moves `next` past what it has read, so the loop has no step of its own. Options and
    // words may come in any order.
    for (int next = 1; next < argc;) {
        const char* param;
        const int32_t id = cliNext(argc, argv, &next, kOptions, kUsage, &param);
        switch (id) {
            case CLI_WORD:
                // Two words are enough for each command but import, which takes any number of
                // images.
                if (a.words.size() == 2 && strcmp(a.words[0], "import") != 0)
                    cliUsageError("Unexpected %s\n", param);
                a.words.push_back(param);
                break;
            case SW_JSON:
                a.json = true;
                break;
            case SW_OUT:
                a.out = param;
                break;
            case SW_DIR:
                a.dir = param;
                break;
            case SW_FRAME:
                a.frameText = param;
                break;
            case SW_TIME:
                a.timeText = param;
                break;
            case SW_DATA:
                a.data = param;
                break;
            case SW_CROP:
                a.crop = true;
                break;
            case SW_TRANSPARENT:
                a.transparent = true;
                break;
            case SW_SCALE:
                if (!cliParseNumber(param, 1, 2, &a.scale))
                    cliUsageError("Bad scale %s: 1 or 2\n", param);
                break;
            case SW_FROM:
                a.from = param;
                break;
            case SW_ART:
                a.art = param;
                break;
            case SW_PALETTE:
                a.palette = param;
                break;
            case SW_REPLACE:
                a.replace = true;
                break;
            case SW_FIRST:
                if (!cliParseNumber(param, 0, kMaxTiles - 1, &a.first))
                    cliUsageError("Bad first tile %s: 0 to %i\n", param, int(kMaxTiles - 1));
                break;
            case SW_TICKS:
                if (!cliParseNumber(param, 1, kMaxTicksPerFrame, &a.ticks))
                    cliUsageError("Bad ticks %s: 1 to %i\n", param, int(kMaxTicksPerFrame));
                break;
            case SW_COLS:
                if (!cliParseNumber(param, 1, kMaxFrames, &a.cols))
                    cliUsageError("Bad columns %s: 1 to %i\n", param, int(kMaxFrames));
                break;
            case SW_ORIGIN:
                // ParsePoint holds both numbers to one range, here that of x, so y needs a limit
                // of its own: `300,250` parses but is refused for its y.
                if (!ParsePoint(param, 0, 319, &a.import.originX, &a.import.originY) ||
                    a.import.originY > 199)
                    cliUsageError("Bad origin %s: X,Y within 320 x 200\n", param);
                a.origin = true;
                break;
            case SW_HOTSPOT:
                a.hotspot = true;
                // The two keywords are tried first, and anything else must be a point. The
                // coordinates may be negative or large, as a hot spot can lie outside its image.
                if (strcasecmp(param, "bottom") == 0)
                    a.import.hotspot = HS_BOTTOM;
                else if (strcasecmp(param, "center") == 0)
                    a.import.hotspot = HS_CENTER;
                else if (ParsePoint(param, -32768, 32767, &a.import.hotX, &a.import.hotY))
                    a.import.hotspot = HS_POINT;
                else
                    cliUsageError("Bad hot spot %s: X,Y, center or bottom\n", param);
                break;
            case SW_PLACE:
                if (strcasecmp(param, "screen") != 0)
                    cliUsageError("Bad place %s: screen\n", param);
                a.screen = true;
                break;
        }
    }
}

// zfatool import: the images as new tiles and the animation showing them.
static void Import(const ARGS& a) {
    const char* out = a.out;
    if (!out || !a.art || a.first < 0) cliUsageError("import needs -o, --art and --first\n");
    if (a.screen && a.hotspot) cliUsageError("--place screen has no --hotspot\n");
    const std::vector<const char*> images(a.words.begin() + 1, a.words.end());
    // A GIF brings all its frames by itself, so it must stand alone; ReadImages relies on this.
    if (images.size() > 1 && std::any_of(images.begin(), images.end(), IsGif))
        cliUsageError("Import one GIF, or PNG frames\n");
    const std::string zfaPath = ZfaPath(out);
    if (!IsGif(images[0])) {  // the tiles take no more than the images declare
        int64_t pixels;
        std::string message;
        // Sums the sizes the images declare, so that a set too large is refused before ReadImages
        // takes memory for its pixels. MergeArt checks again with the real tiles and those already
        // in the ART file.
        if (!DeclaredPixels(std::vector<std::string>(images.begin(), images.end()), kMaxArtSize,
                            &pixels, &message))
            cliFail("%s", message.c_str());
        if (pixels > kMaxArtSize) cliFail("%s would be larger than 2 GB\n", a.art);
    }

    std::vector<uint8_t> pal;
    const char* palName = a.palette;
    if (a.palette) {
        pal = LoadPalette(a.palette);
    } else {  // the colours the data shows, in DIR with --data
        // The data folder is entered just long enough to get the palette. The image, ART and ZFA
        // names are still as typed, so the program must be back in the first folder before it uses
        // them.
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) cliFail("Cannot read the current folder\n");
        if (a.data && chdir(a.data) != 0) cliFail("Cannot enter %s\n", a.data);
        StartHeap();
        renderInit(1);
        pal = renderPalette();
        palName = "the screen";
        if (chdir(cwd) != 0) cliFail("Cannot go back to %s\n", cwd);
    }
    // A copy, as the arguments are const. Ticks of 0 go on to importBuild as not given.
    IMPORT_OPTIONS options = a.import;
    options.first = int32_t(a.first);
    options.ticks = int32_t(a.ticks);
    if (a.screen) options.hotspot = HS_SCREEN;
    std::vector<TILE> tiles;
    std::vector<uint8_t> zfa;
    std::string message;
    if (!importBuild(ReadImages(images, pal, palName), options, &tiles, &zfa, &message))
        cliFail("%s", message.c_str());
    // Without a tile there is no range for MergeArt to work on.
    if (tiles.empty()) cliFail("The images draw no pixel\n");
    // Both files are complete in memory before the first is written, so a refusal in MergeArt
    // changes neither. The ART file goes first: if that write fails, the program ends without
    // leaving an animation that shows tiles not there.
    const std::vector<uint8_t> art = MergeArt(a.art, options.first, tiles, a.replace);
    Save(a.art, art.data(), art.size(), a.art, ".BAK");  // an ART file grown keeps the one it was
    Save(zfaPath, zfa.data(), zfa.size(), out, ".BAK");
}

// render, frames, gif and sheet: the loaded animation's frames drawn.
static void Draw(const ARGS& a, const char* command) {
    // The gif command has no flag; it is what remains when these three are false.
    const bool render = strcmp(command, "render") == 0, frames = strcmp(command, "frames") == 0;
    const bool sheet = strcmp(command, "sheet") == 0;
    const char* path = a.words[1];
    // Must come before the limits below, which would be -1 without frames, and before the uses of
    // the first picture.
    if (gZFA->nFrames == 0) cliFail("%s has no frames\n", path);
    long ticks = 0;
    if (a.frameText && !cliParseNumber(a.frameText, 0, gZFA->nFrames - 1, &ticks))
        cliFail("Bad frame %s: 0 to %i\n", a.frameText, int(gZFA->nFrames - 1));
    if (a.timeText && !cliParseNumber(a.timeText, 0, Duration() - 1, &ticks))
        cliFail("Bad time %s: 0 to %i ticks\n", a.timeText, int(Duration() - 1));
    // Until here `ticks` holds a frame number if --frame was given. It becomes the frame's first
    // tick: frame 3 at 5 ticks per frame is tick 15. A --time value is in ticks already.
    if (a.frameText) ticks *= gZFA->ticksPerFrame;

    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) cliFail("Cannot read the current folder\n");
    // Worked out before the chdir below, or a relative path would land in the data folder. main
    // has made sure that one of the two names is given.
    const std::string target = Absolute(cwd, a.out ? a.out : a.dir);
    // A folder that already exists will do; frames with the same names are written again there.
    if (frames && mkdir(target.c_str(), 0777) != 0 && errno != EEXIST)
        cliFail("Cannot create folder %s\n", a.dir);
    if (a.data && chdir(a.data) != 0) cliFail("Cannot enter %s\n", a.data);
    const int32_t scale = int32_t(a.scale);
    renderInit(scale);
    const std::vector<uint8_t> pal = renderPalette();

    // The frames to draw, each by the first tick it shows.
    std::vector<int32_t> times;
    if (render) times.push_back(int32_t(ticks));
    for (int32_t f = 0; !render && f < gZFA->nFrames; f++) times.push_back(f * gZFA->ticksPerFrame);
    BOX box{0, 0, 320 * scale, 200 * scale};
    if (a.crop) {
        // Starts inside out, with the low corner at the far edge and the high corner at 0, so that
        // the first box found replaces both. Frames spanning x 10..50 and 30..90 give 10..90. One
        // box serves all frames, which keeps them aligned in a GIF and equal in size on a sheet.
        box = {box.x1, box.y1, 0, 0};
        for (int32_t t : times) {
            const BOX b = renderBounds(t);
            // A frame that draws nothing has an empty box, which must not pull the corner in.
            if (b.x0 == b.x1) continue;
            box = {std::min(box.x0, b.x0), std::min(box.y0, b.y0), std::max(box.x1, b.x1),
                   std::max(box.y1, b.y1)};
        }
        // No frame drew anything, so the box is still inside out; the whole screen is used
        // instead.
        if (box.x1 == 0) box = {0, 0, 320 * scale, 200 * scale};
    }
    // 255 is also the index gifWrite is told to treat as transparent, and Sheet fills its unused
    // places with it, so the three must agree.
    const uint8_t background = a.transparent ? 255 : 0;
    std::vector<PICTURE> pictures;
    for (int32_t t : times)
        pictures.push_back(
            renderCrop(a.transparent ? renderTransparent(t) : renderFrame(t, background), box));

    if (render) {
        SavePng(target, pictures[0], pal, a.out);
    } else if (frames) {
        for (size_t f = 0; f < pictures.size(); f++) {
            char name[32];
            snprintf(name, sizeof name, "frame%04zu.png", f);
            SavePng(target + "/" + name, pictures[f], pal,
                    (std::string(a.dir) + "/" + name).c_str());
        }
    } else if (sheet) {
        const int32_t count = int32_t(pictures.size());
        // No more columns than frames, so that the sheet has no empty ones: `--cols 20` with 3
        // frames gives 3.
        const int32_t cols = a.cols ? std::min(int32_t(a.cols), count) : std::min(count, 8);
        const PICTURE grid = Sheet(pictures, cols, background);
        SavePng(target, grid, pal, a.out, a.transparent);
        if (a.json) {
            // The JSON lies beside the image, so the bare name is enough. Without a slash rfind
            // gives npos, and adding 1 wraps to 0, which keeps the whole name.
            const std::string image = std::string(a.out).substr(std::string(a.out).rfind('/') + 1);
            const std::string text =
                SheetJson(image.c_str(), grid, count, cols, box.x1 - box.x0, box.y1 - box.y0);
            // The extension is changed twice: in the absolute path for writing, and in the name as
            // typed for the message.
            Save(Beside(target, ".json"), text.data(), text.size(), Beside(a.out, ".json").c_str());
        }
    } else {
        // -1 stands for no transparent colour.
        if (!gifWrite(target.c_str(), pictures, gifDelays(gZFA->nFrames, gZFA->ticksPerFrame), pal,
                      a.transparent ? 255 : -1))
            cliCannotWrite(a.out);
        printf("%s\n", a.out);
    }
}

int main(int argc, char* argv[]) {
    cliInit("zfatool");
    ARGS a;
    Parse(argc, argv, a);
    if (a.words.empty()) cliUsageError("Missing command\n");
    const char* command = a.words[0];
    auto is = [&](const char* name) { return strcmp(command, name) == 0; };
    const bool info = is("info"), render = is("render"), frames = is("frames"), gif = is("gif");
    const bool sheet = is("sheet"), create = is("create"), import = is("import");
    if (!info && !render && !frames && !gif && !sheet && !create && !import)
        cliUsageError("Unknown command %s\n", command);
    // From here on words[1] exists, which the calls at the end rely on. All these checks of the
    // options come before any file is opened or written.
    if (a.words.size() < 2) cliUsageError(import ? "Missing images\n" : "Missing ZFA file name\n");
    if (a.json && !info && !sheet) cliUsageError("--json goes with info and sheet only\n");
    if (info && (a.out || a.dir || a.data || a.frameText || a.timeText || a.crop || a.transparent ||
                 a.scale != 1))
        cliUsageError("info takes the file name and --json only\n");
    if ((render || gif || sheet) && !a.out) cliUsageError("%s needs -o\n", command);
    if (frames && !a.dir) cliUsageError("frames needs -d\n");
    // create isn't among these because it writes to the file named as its second word.
    if (a.out && !render && !gif && !sheet && !import)
        cliUsageError("-o goes with render, gif, sheet and import only\n");
    if (a.dir && !frames) cliUsageError("-d goes with frames only\n");
    if ((a.frameText || a.timeText) && !render)
        cliUsageError("--frame and --time go with render only\n");
    if (a.frameText && a.timeText) cliUsageError("Give --frame or --time, not both\n");
    if (a.transparent && !gif && !sheet)
        cliUsageError("--transparent goes with gif and sheet only\n");
    if (a.cols && !sheet) cliUsageError("--cols goes with sheet only\n");
    // One comparison refuses both mistakes: create without --from, and --from with another
    // command.
    if ((a.from != nullptr) != create) cliUsageError("create needs --from, and --from create\n");
    if (!import && (a.art || a.first >= 0 || a.palette || a.origin || a.hotspot || a.ticks ||
                    a.replace || a.screen))
        cliUsageError(
            "--art, --first, --palette, --origin, --hotspot, --ticks, --replace and "
            "--place go with import only\n");
    // import may have --data, because it can take its palette from there, but no other drawing
    // option.
    if ((create || import) && (a.dir || (a.data && !import) || a.frameText || a.timeText ||
                               a.crop || a.transparent || a.scale != 1))
        cliUsageError("%s takes no drawing options%s\n", command, import ? " but --data" : "");
    if (a.data && a.palette) cliUsageError("Give --palette or --data, not both\n");

    if (create) {
        Create(a.words[1], a.from);
    } else if (import) {
        Import(a);
    } else {
        // create and import have no animation to load, so gZFA is set on this route alone.
        const int32_t fileVersion = Load(a.words[1]);
        if (info) {
            const std::string text = zfaToJson(*gZFA, a.words[1], fileVersion);
            // The cast makes both arms of the conditional void, as Info returns nothing.
            a.json ? (void)fputs(text.c_str(), stdout) : Info(a.words[1], fileVersion);
        } else {
            Draw(a, command);
        }
    }
    return 0;
}

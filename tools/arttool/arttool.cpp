// arttool: builds TILESnnn.ART files from PNG images, lists and unpacks them.
#include <sys/stat.h>

#include <algorithm>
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
#include "engine/art.h"
#include "pc/dos.h"
#include "toolkit/crc32.h"
#include "toolkit/misc.h"
#include "toolkit/program.h"

// Ids that cliNext hands back for the options below. They count up from 0, so none of them can
// equal CLI_WORD, which is -1.
enum : int32_t { SW_PALETTE, SW_OFFSET, SW_ANIM, SW_EMPTY, SW_DIR, SW_FROM, SW_OUT };

// Parameters are taken as they stand, so offsets may be negative.
static const CLI_OPTION kOptions[] = {
    {"--palette", SW_PALETTE, true},
    {"--offset", SW_OFFSET, true},
    {"--anim", SW_ANIM, true},
    {"--empty", SW_EMPTY, false},
    {"-d", SW_DIR, true},
    {"--from", SW_FROM, true},
    {"-o", SW_OUT, true},
    {nullptr, 0, false},
};

// cliNext prints this text for --help and -?. The ranges quoted in it are the ones ParseOffsets
// and ParseAnimation enforce, so change them together.
static const char kUsage[] =
    "Usage:  arttool create TILESnnn.ART FIRST [--palette GAME.PAL] [tile options] IMAGE.png ...\n"
    "        arttool create TILESnnn.ART --from DIR|MANIFEST [--palette GAME.PAL]\n"
    "        arttool list TILESnnn.ART\n"
    "        arttool extract TILESnnn.ART --palette GAME.PAL [-d DIR]\n"
    "        arttool palette GAME.PAL -o OUT.png\n"
    "        arttool table TABLE.PLU|.TLU|.FLU|.CLU --palette GAME.PAL -o OUT.png\n"
    "\n"
    "  create   builds an ART file holding the images as tiles FIRST, FIRST + 1, ...\n"
    "           Indexed images keep their colour indices; true-colour images take\n"
    "           the closest colours of the palette, and their transparent pixels\n"
    "           colour 255. These options go before the image they are for:\n"
    "             --offset X,Y              picture offsets, -128..127\n"
    "             --anim FRAMES,TYPE,SPEED  0..31 further frames; TYPE none,\n"
    "                                       oscillate, forward or backward; SPEED 0..15\n"
    "             --empty                   a tile without pixels instead of an image\n"
    "           --from rebuilds the file from the manifest extract wrote\n"
    "           (DIR/TILESnnn.txt, or the file named) and the images it names\n"
    "  list     shows every tile's number, size, picture offsets and animation\n"
    "  extract  writes every tile with pixels as an indexed PNG, tileNNNN.png,\n"
    "           and the manifest TILESnnn.txt into DIR (default: the current\n"
    "           directory)\n"
    "  palette  shows the palette's 256 colours as 16 x 16 swatches\n"
    "  table    shows a table's entries in the palette's colours, one row per\n"
    "           shade row (a translucency table as its 256 x 256 map)\n"
    "  --help, -?  shows this text\n"
    "  --version   shows the version\n";

// The index is the type value held in the animation word. Manifest and List print by index and
// ParseAnimation searches by name, so reordering the names would change what manifests already
// written mean.
static const char* const kTypeNames[4] = {"none", "oscillate", "forward", "backward"};

// Splits "a,b[,c]" into `count` fields.
static std::vector<std::string> Fields(const char* text, size_t count) {
    // Starting with one empty field makes the number of fields the number of commas plus one:
    // "3,-4" gives "3" and "-4", while "3,,1" keeps an empty middle field that the number parser
    // then refuses.
    std::vector<std::string> fields(1);
    for (const char* p = text; *p; p++) {
        if (*p == ',')
            fields.emplace_back();
        else
            fields.back() += *p;
    }
    // A wrong number of fields comes back as an empty vector. Callers must test for that before
    // they index the result.
    if (fields.size() != count) fields.clear();
    return fields;
}

// `where` begins the message ("NAME.txt:LINE: " for a manifest's line).
static int32_t ParseOffsets(const char* text, int32_t anm, const std::string& where) {
    // Replaces the two offsets and takes frames, type and speed from `anm`, so --offset and --anim
    // may come in either order before an image without undoing each other.
    std::vector<std::string> f = Fields(text, 2);
    long x, y;
    // The empty test has to stay first: it is what keeps f[0] and f[1] from being read when the
    // text did not split into two fields.
    if (f.empty() || !cliParseNumber(f[0].c_str(), -128, 127, &x) ||
        !cliParseNumber(f[1].c_str(), -128, 127, &y))
        cliFail("%sBad offsets %s: X,Y from -128 to 127\n", where.c_str(), text);
    return picanmMake(picanmFrames(anm), picanmType(anm), int32_t(x), int32_t(y), picanmSpeed(anm));
}

// Counterpart of ParseOffsets: sets frames, type and speed and carries the offsets of `anm` over.
static int32_t ParseAnimation(const char* text, int32_t anm, const std::string& where) {
    std::vector<std::string> f = Fields(text, 3);
    // `type` stays -1 both when the text did not split into three fields and when the name is
    // unknown. The one test below therefore covers both cases and also guards f[0] and f[2].
    long frames, speed, type = -1;
    if (!f.empty())
        for (long t = 0; t < 4; t++)
            if (strcasecmp(f[1].c_str(), kTypeNames[t]) == 0) type = t;
    if (type < 0 || !cliParseNumber(f[0].c_str(), 0, 31, &frames) ||
        !cliParseNumber(f[2].c_str(), 0, 15, &speed))
        cliFail("%sBad animation %s: FRAMES,TYPE,SPEED\n", where.c_str(), text);
    return picanmMake(int32_t(frames), int32_t(type), picanmXOffset(anm), picanmYOffset(anm),
                      int32_t(speed));
}

// A PNG image as a tile (ReadImage); a bad image ends the program.
static void LoadImageInto(const char* path, const Palette* pal, TILE* tile,
                          IMAGE_COLORS* colors = nullptr) {
    // The message is passed as an argument to "%s", not as the format itself, so a percent sign in
    // a file name is printed as it stands.
    std::string message;
    if (!ReadImage(path, pal, tile, &message, colors)) cliFail("%s", message.c_str());
}

// Bits of the animation word that no field uses, kept as they stand.
static constexpr uint32_t kSpareBits = 0xF0000020;

// Reads and checks an ART file; the pixels only when `pixels` is set. `trailing`
// receives the number of bytes after the last tile's pixels.
static std::vector<TILE> ReadArt(const char* path, ARTHEADER* header, bool pixels,
                                 int64_t* trailing = nullptr) {
    // The whole file is read even when `pixels` is false; the flag just tells ParseArt whether to
    // fill in the tiles' pixels.
    const std::vector<uint8_t> file = cliReadFile(path);
    std::vector<TILE> tiles;
    std::string message;
    if (!ParseArt(path, file.data(), file.size(), header, pixels, &tiles, trailing, &message))
        cliFail("%s", message.c_str());
    return tiles;
}

// An ART file of `total` bytes must stay below 2 GB.
static void CheckTotal(const char* path, int64_t total) {
    // Used twice for a create: on the sizes the images declare, before decoding, and on the
    // finished tiles, before the file is built. Create's cast of the size to int32_t relies on it.
    if (total > kMaxArtSize) cliFail("%s would be larger than 2 GB\n", path);
}

// The images' declared sizes, read before any is decoded, so that a file too
// large is refused before its pixels take memory. Empty paths are empty tiles.
static void CheckDeclaredSizes(const char* path, int32_t tileCount,
                               const std::vector<std::string>& images) {
    // 64 bits wide, since the sum over many images can pass what 32 bits hold before the limit is
    // tested.
    int64_t pixels;
    std::string message;
    if (!DeclaredPixels(images, kMaxArtSize, &pixels, &message)) cliFail("%s", message.c_str());
    CheckTotal(path, artDataStart({0, 0, 0, tileCount - 1}) + pixels);
}

static void Create(const char* path, const ARTHEADER& header, const std::vector<TILE>& tiles) {
    // Has to come before the range test: without tiles, `last` would be first - 1, and the user
    // would get a message about a strange range instead of the real cause.
    if (tiles.empty()) cliFail("No images to put into %s\n", path);
    // The command line checks just the first number, so this is where a run of images that goes
    // past the highest tile number is caught.
    if (!artRangeValid(header))
        cliFail("Tiles %i..%i lie outside 0..%i\n", int(header.first), int(header.last),
                int(kMaxTiles - 1));
    // Measured on the tiles themselves and ahead of BuildArt, so an oversized result is refused
    // before its buffer is allocated.
    CheckTotal(path, ArtFileSize(header, tiles));
    const std::vector<uint8_t> out = BuildArt(header, tiles);
    // The write comes last, after the images have loaded and the checks have passed, so an error
    // in any of those leaves an existing file at `path` alone. cliCannotWrite looks at errno, so
    // nothing may come between the two calls.
    if (!FileSaveReplacing(path, out.data(), int32_t(out.size()))) cliCannotWrite(path);
}

// The manifest of an ART file: its name with ".txt" in `dir`.
static std::string ManifestName(const char* art, const char* dir) {
    // Drive, folder and extension of the ART path are dropped: "maps/TILES003.ART" with `dir`
    // "out" gives "out/TILES003.txt", and without `dir` the manifest goes to the current
    // directory. Extract and ReadManifest both use this, which is how --from DIR finds what
    // extract wrote.
    char drive[kMaxPath], folder[kMaxPath], name[kMaxPath], ext[kMaxPath];
    dosSplitPath(art, drive, folder, name, ext);
    return (dir ? std::string(dir) + "/" : std::string()) + name + ".txt";
}

// Pads to four digits and grows beyond them: 7 gives tile0007.png and 12345 gives tile12345.png.
// The 16 bytes leave room for seven digits.
static std::string ImageName(int32_t tile) {
    char name[16];
    snprintf(name, sizeof name, "tile%04i.png", int(tile));
    return name;
}

// Both sides must be above zero. A tile of 0 x 16 has no pixels although one of its sides is set,
// and Manifest records that size separately.
static bool HasPixels(const TILE& t) {
    return t.w > 0 && t.h > 0;
}

// One line per tile: number, image or "empty", offsets, animation, then the
// size of an empty tile that has one and spare animation bits when set.
static std::string Manifest(const char* art, const ARTHEADER& header,
                            const std::vector<TILE>& tiles, const char* palName,
                            const Palette& pal) {
    char line[160];
    // The leading '#' makes ReadManifest skip this line, so its wording can change freely; the
    // lines after it are parsed.
    std::string text = std::string("# ") + art + " as arttool extract wrote it; arttool create " +
                       art + " --from DIR rebuilds it.\n";
    // The version and count are copied from the header as they stand. The CRC covers the whole
    // palette, and LoadManifestTiles computes it in the same way to recognise the palette again.
    text += cliFormat(
        "version %i\ncount %i\n# the images' palette: name, CRC-32\npalette %s 0x%08X\n"
        "# tile image x,y frames,type,speed [size WxH] [bits HEX]\n",
        int(header.version), int(header.numtiles), palName,
        unsigned(_CRC32(pal.data(), int32_t(pal.size()))));
    for (size_t i = 0; i < tiles.size(); i++) {
        const TILE& t = tiles[i];
        // Numbers run on from header.first without gaps, which ReadManifest insists on when it
        // reads them back.
        const int32_t tile = header.first + int32_t(i);
        // Five words in a fixed order that ReadManifest takes by position, for example "tile 12
        // tile0012.png -3,5 0,none,0".
        snprintf(line, sizeof line, "tile %i %s %i,%i %i,%s,%i", int(tile),
                 HasPixels(t) ? ImageName(tile).c_str() : "empty", int(picanmXOffset(t.anm)),
                 int(picanmYOffset(t.anm)), int(picanmFrames(t.anm)), kTypeNames[picanmType(t.anm)],
                 int(picanmSpeed(t.anm)));
        text += line;
        // A tile with pixels gets its size back from its PNG. An empty tile has no image to ask,
        // so a size such as 0 x 16 would turn into 0 x 0 without this.
        if (!HasPixels(t) && (t.w != 0 || t.h != 0)) {
            snprintf(line, sizeof line, " size %ix%i", int(t.w), int(t.h));
            text += line;
        }
        // The named fields do not cover these bits, so they are written as a hex word of their own
        // and ORed back in by ReadManifest.
        if (uint32_t(t.anm) & kSpareBits) {
            snprintf(line, sizeof line, " bits 0x%08X", unsigned(uint32_t(t.anm) & kSpareBits));
            text += line;
        }
        text += "\n";
    }
    return text;
}

// Carriage returns count as blanks, so a manifest saved with CR LF line ends reads the same as one
// with LF.
static std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    // When a word runs to the end of the line, `end` is npos: substr then takes the rest, and the
    // next search from npos finds nothing and ends the loop.
    while ((i = line.find_first_not_of(" \t\r", i)) != std::string::npos) {
        size_t end = line.find_first_of(" \t\r", i);
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

// A manifest's tile line: the image's path (empty for an empty tile) and the
// tile's fields.
struct MANIFEST_TILE {
    // `image` is the path to open, with the manifest's folder in front; `name` is the "tile N"
    // label used in warnings.
    std::string image, name;
    TILE tile;  // without pixels
};

// A manifest as read: the ART header, the tiles and, when it names one, the
// palette its images were extracted with.
struct MANIFEST {
    // The manifest file itself, kept for the messages LoadManifestTiles gives after reading is
    // over.
    std::string path;
    // `version` and `numtiles` come from their own lines, `first` from the first tile line, and
    // `last` is worked out from the number of tile lines.
    ARTHEADER header{};
    std::vector<MANIFEST_TILE> tiles;
    std::string palette;  // empty for a manifest from before palettes were kept
    // Has a meaning only while `palette` is not empty.
    uint32_t paletteCrc = 0;
};

// A manifest's image must lie in its folder or below.
static bool InsideFolder(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    // Walks the parts between slashes and refuses one that is exactly "..": "a/../b" fails at its
    // second part, while "a..b" passes. The bound is <= because a name ending in a slash has one
    // last, empty part at name.size().
    for (size_t i = 0; i <= name.size();) {
        const size_t end = std::min(name.find('/', i), name.size());
        if (name.compare(i, end - i, "..") == 0) return false;
        i = end + 1;
    }
    return true;
}

// Reads the manifest `from` (or DIR's manifest for `art`); the images it
// names lie beside it. Any error ends the program with the line's number.
static MANIFEST ReadManifest(const char* art, const char* from) {
    // A path that cannot be examined is treated as a file name, so cliReadFile is the one to
    // report that it is missing.
    struct stat st;
    const bool isDir = stat(from, &st) == 0 && S_ISDIR(st.st_mode);
    MANIFEST m;
    m.path = isDir ? ManifestName(art, from) : from;
    // Keeps the trailing slash, so image names can simply be appended: "out/TILES003.txt" gives
    // "out/". A bare file name gives an empty folder, meaning the current directory.
    const std::string folder =
        m.path.find('/') == std::string::npos ? "" : m.path.substr(0, m.path.rfind('/') + 1);
    const std::vector<uint8_t> bytes = cliReadFile(m.path.c_str());
    const std::string text(bytes.begin(), bytes.end());

    ARTHEADER& header = m.header;
    // Flags and not special values, because any 32-bit number is accepted for both lines, 0 and
    // negatives included.
    bool haveVersion = false, haveCount = false;
    size_t start = 0;
    // `number` goes up in the loop header, so the `continue` statements below still count blank
    // lines and comments and messages show the true line.
    for (int number = 1; start < text.size(); number++) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline. `start` then becomes one past the text's size, which
        // ends the loop.
        if (end == std::string::npos) end = text.size();
        const std::vector<std::string> w = Words(text.substr(start, end - start));
        start = end + 1;
        const std::string where = m.path + ":" + std::to_string(number) + ": ";
        if (w.empty() || w[0][0] == '#') continue;
        long value;
        // A version or count line with a bad number does not match here and falls through to the
        // general "expected version, count or tile" error. If a line is repeated, the later value
        // stands.
        if ((w[0] == "version" || w[0] == "count") && w.size() == 2 &&
            cliParseNumber(w[1].c_str(), INT32_MIN, INT32_MAX, &value)) {
            (w[0] == "version" ? header.version : header.numtiles) = int32_t(value);
            (w[0] == "version" ? haveVersion : haveCount) = true;
            continue;
        }
        if (w[0] == "palette") {  // the name may hold spaces; the CRC comes last
            char* rest = nullptr;
            const std::string& last = w.back();
            // With fewer than three words `rest` stays null, so the test below refuses a short
            // line and a malformed number alike. strtoul would accept hex digits without a prefix;
            // the rfind test is what demands "0x".
            const unsigned long crc = w.size() >= 3 ? strtoul(last.c_str(), &rest, 16) : 0;
            if (!rest || *rest != '\0' || last.rfind("0x", 0) != 0 || crc > UINT32_MAX)
                cliFail("%sexpected palette NAME 0xCRC\n", where.c_str());
            m.palette = w[1];
            // Puts a name that Words split back together: "palette", "My", "Game.PAL", "0x..."
            // gives "My Game.PAL". The loop stops before the last word, the CRC.
            for (size_t i = 2; i + 1 < w.size(); i++) m.palette += " " + w[i];
            m.paletteCrc = uint32_t(crc);
            continue;
        }
        // Five words make a plain tile line, and the optional size and bits add two each, hence 7
        // or 9.
        if (w[0] != "tile" || (w.size() != 5 && w.size() != 7 && w.size() != 9))
            cliFail("%sexpected version, count or tile\n", where.c_str());
        // The first tile may have any valid number; after it each must follow on. With a first
        // tile of 10 and two tiles read, 12 is the one number accepted, so gaps, repeats and
        // reordered lines are errors.
        if (!cliParseNumber(w[1].c_str(), 0, kMaxTiles - 1, &value) ||
            (!m.tiles.empty() && value != header.first + long(m.tiles.size())))
            cliFail("%sbad tile number %s\n", where.c_str(), w[1].c_str());
        // Must be set before the tile is added, since the sequence test on later lines measures
        // from it.
        if (m.tiles.empty()) header.first = int32_t(value);
        MANIFEST_TILE entry;
        // For "empty", `image` is left blank, which CheckDeclaredSizes and LoadManifestTiles both
        // take as a tile without an image.
        if (w[2] != "empty") {
            if (!InsideFolder(w[2]))
                cliFail("%s%s lies outside the manifest's folder\n", where.c_str(), w[2].c_str());
            entry.image = folder + w[2];
        }
        TILE& t = entry.tile;
        // The inner call starts from a zero word and sets the offsets; the outer one adds the
        // animation and keeps them.
        t.anm = ParseAnimation(w[4].c_str(), ParseOffsets(w[3].c_str(), 0, where), where);
        for (size_t i = 5; i + 1 < w.size(); i += 2) {
            long sw, sh;
            int used = 0;
            char* rest;
            // Runs for a size word too, where its result is not used; it also gives `rest` a value
            // before the bits branch reads it.
            const unsigned long bits = strtoul(w[i + 1].c_str(), &rest, 16);
            // Accepted for empty tiles alone, with sides that fit int16_t and at least one of them
            // 0, as otherwise the tile would claim pixels it does not have. %n stores how much was
            // read, so the whole word must match: "0x16" reads 4 of 4 characters, "0x16z" 4 of 5
            // and is refused.
            if (w[i] == "size" && w[2] == "empty" &&
                sscanf(w[i + 1].c_str(), "%ldx%ld%n", &sw, &sh, &used) == 2 &&
                size_t(used) == w[i + 1].size() && sw >= 0 && sw <= 32767 && sh >= 0 &&
                sh <= 32767 && (sw == 0 || sh == 0)) {
                t.w = int16_t(sw);
                t.h = int16_t(sh);
            } else if (w[i] == "bits" && *rest == '\0' && (bits & ~kSpareBits) == 0) {
                // ORed in after the parsers, whose picanmMake takes the five named fields. The
                // mask test refuses any bit belonging to those fields, so a bits word cannot alter
                // an offset or the animation.
                t.anm = int32_t(uint32_t(t.anm) | uint32_t(bits));
            } else {
                cliFail("%sbad %s %s\n", where.c_str(), w[i].c_str(), w[i + 1].c_str());
            }
        }
        entry.name = "tile " + std::string(w[1]);
        m.tiles.push_back(std::move(entry));
    }
    if (!haveVersion || !haveCount || m.tiles.empty())
        cliFail("%s: needs version, count and tile lines\n", m.path.c_str());
    // Taken from the tile lines and not from the count line: a first tile of 10 and three lines
    // give 12.
    header.last = header.first + int32_t(m.tiles.size()) - 1;
    return m;
}

// The manifest's tiles with their images. Where the manifest names its
// palette, an image in another palette is mapped to it by colour.
static std::vector<TILE> LoadManifestTiles(const MANIFEST& m, const char* art,
                                           const char* givenName, const Palette* given) {
    std::vector<std::string> images;
    for (const MANIFEST_TILE& entry : m.tiles) images.push_back(entry.image);
    // Must precede the loading loop below, which decodes images one after another and keeps them
    // all in memory.
    CheckDeclaredSizes(art, int32_t(m.tiles.size()), images);

    // Declared out here because `pal` may point to it until the last image is loaded.
    Palette named;
    const Palette* pal = given;
    // A palette given on the command line is used in place of the one the manifest names, but it
    // must have the same CRC. Without a palette line, `pal` is whatever was given, possibly null.
    if (!m.palette.empty()) {
        if (!given) named = LoadPalette(m.palette.c_str());
        if (!given) pal = &named;
        if (_CRC32(pal->data(), int32_t(pal->size())) != m.paletteCrc)
            cliFail("%s: %s is not the palette the tiles were extracted with (%s, CRC-32 0x%08X)\n",
                    m.path.c_str(), given ? givenName : m.palette.c_str(), m.palette.c_str(),
                    unsigned(m.paletteCrc));
    }
    std::vector<TILE> tiles;
    for (const MANIFEST_TILE& entry : m.tiles) {
        // Starts from the parsed fields, so an empty tile goes in with its animation word and any
        // size such as 0 x 16.
        TILE t = entry.tile;
        if (!entry.image.empty()) {
            IMAGE_COLORS colors;
            colors.mapForeign = !m.palette.empty();
            LoadImageInto(entry.image.c_str(), pal, &t, &colors);
            // A warning and not an error: the tile is usable, but some of its colours differ from
            // the image's.
            if (colors.inexact > 0)
                cliWarn("%s (%s): %lli pixels took the closest colour of %s\n", entry.name.c_str(),
                        entry.image.c_str(), static_cast<long long>(colors.inexact),
                        m.palette.c_str());
        }
        tiles.push_back(std::move(t));
    }
    return tiles;
}

static void List(const char* path) {
    ARTHEADER header;
    // The table needs sizes and animation words alone, so the pixels are not asked for.
    std::vector<TILE> tiles = ReadArt(path, &header, false);
    printf("%s: version %i, tiles %i..%i\n", path, int(header.version), int(header.first),
           int(header.last));
    printf(" Tile  Width Height  X-off  Y-off  Frames  Type       Speed\n");
    for (size_t i = 0; i < tiles.size(); i++) {
        const TILE& t = tiles[i];
        printf("%5i %6i %6i %6i %6i %7i  %-10s %5i\n", int(header.first + i), t.w, t.h,
               int(picanmXOffset(t.anm)), int(picanmYOffset(t.anm)), int(picanmFrames(t.anm)),
               kTypeNames[picanmType(t.anm)], int(picanmSpeed(t.anm)));
    }
}

// Prints the path once the file is saved, so standard output lists the files that were written.
static void SaveText(const std::string& path, const std::string& text) {
    if (!FileSaveReplacing(path.c_str(), text.data(), int32_t(text.size())))
        cliCannotWrite(path.c_str());
    printf("%s\n", path.c_str());
}

static void Extract(const char* path, const char* palName, const Palette& pal, const char* dir) {
    ARTHEADER header;
    int64_t trailing;
    std::vector<TILE> tiles = ReadArt(path, &header, true, &trailing);
    // The manifest has no place for these bytes, so a file rebuilt from it will lack them.
    if (trailing > 0)
        cliWarn("%s: the %lli bytes after the last tile are not kept\n", path,
                static_cast<long long>(trailing));
    // The result is ignored because the folder may already exist; if it could not be made, writing
    // the first file into it reports the failure. One level is created, so parent folders must be
    // there.
    if (dir) mkdir(dir, 0777);
    for (size_t i = 0; i < tiles.size(); i++) {
        // Such a tile gets no PNG; its manifest line says "empty" and carries its fields.
        if (!HasPixels(tiles[i])) continue;
        std::string out =
            (dir ? std::string(dir) + "/" : std::string()) + ImageName(header.first + int32_t(i));
        if (!artWriteTilePng(out.c_str(), tiles[i].w, tiles[i].h, tiles[i].pixels.data(),
                             pal.data()))
            cliCannotWrite(out.c_str());
        printf("%s\n", out.c_str());
    }
    // Written after the images it names, so a run that fails on an image does not get as far as
    // saving a manifest. `palName` goes in as typed, and a later create --from without --palette
    // opens the palette by that name.
    SaveText(ManifestName(path, dir), Manifest(path, header, tiles, palName, pal));
}

static void WritePreview(const char* out, int w, int h, const std::vector<uint8_t>& rows,
                         const Palette& pal) {
    if (!artWritePng(out, w, h, rows.data(), pal.data(), false)) cliCannotWrite(out);
    printf("%s\n", out);
}

// 16 x 16 swatches of 16 x 16 pixels, colour 0 at the top left.
static void PalettePreview(const Palette& pal, const char* out) {
    std::vector<uint8_t> rows(256 * 256);
    // Integer division picks the swatch: at x = 40, y = 20 it is 20 / 16 * 16 + 40 / 16 = 16 + 2,
    // colour 18.
    for (size_t y = 0; y < 256; y++)
        for (size_t x = 0; x < 256; x++) rows[y * 256 + x] = uint8_t(y / 16 * 16 + x / 16);
    WritePreview(out, 256, 256, rows, pal);
}

// A table's rows of 256 entries as rows of cells 2 pixels wide and high
// enough for about 256 pixels in all (2 at least).
static void TablePreview(const char* path, const Palette& pal, const char* out) {
    const char* ext = strrchr(path, '.');
    const std::vector<uint8_t> table = cliReadFile(path);
    // The size the extension calls for: 65536 bytes for .TLU and .FLU, 256 for .CLU, and any
    // multiple of 256 above zero for .PLU. A .PLU that does not fit gets 0, which the next check
    // refuses.
    size_t expected = 65536;
    if (ext && strcasecmp(ext, ".CLU") == 0)
        expected = 256;
    else if (ext && strcasecmp(ext, ".PLU") == 0)
        expected = table.empty() || table.size() % 256 ? 0 : table.size();
    else if (!ext || (strcasecmp(ext, ".TLU") != 0 && strcasecmp(ext, ".FLU") != 0))
        cliUsageError("%s: the table must be a .PLU, .TLU, .FLU or .CLU file\n", path);
    // The separate test for 0 catches an empty .PLU, whose size would equal `expected`. `ext`
    // cannot be null here, as a name without an extension has already ended the program.
    if (table.size() != expected || expected == 0)
        cliFail("%s: %zu bytes is not the size of a %s table\n", path, table.size(), ext + 1);
    // `count` is at least 1 here, so the division is defined. 32 rows get cells 8 high, 256 pixels
    // in all; a single row is held to 16, and 256 rows are raised from 1 to 2, which makes 512.
    const size_t count = table.size() / 256,
                 cell = std::max<size_t>(2, std::min<size_t>(16, 256 / count));
    std::vector<uint8_t> rows(512 * count * cell);
    for (size_t y = 0; y < count * cell; y++)
        for (size_t x = 0; x < 512; x++) rows[y * 512 + x] = table[y / cell * 256 + x / 2];
    WritePreview(out, 512, int(count * cell), rows, pal);
}

// Goes through the whole command line first, then checks that the words and options fit the
// command, and only then opens files. Options may therefore stand after the images they affect, as
// --palette can.
int main(int argc, char* argv[]) {
    cliInit("arttool");
    std::vector<const char*> words;
    const char *palettePath = nullptr, *dir = nullptr, *from = nullptr, *out = nullptr;
    // The last tile option still waiting for its image, by name for the error message; null when
    // there is none.
    const char* pending = nullptr;
    int32_t anm = 0;
    // Images wait until the palette is known; their options are kept with them.
    struct IMAGE {
        const char* path;  // null for an empty tile
        int32_t anm;
    };
    std::vector<IMAGE> images;
    for (int next = 1; next < argc;) {
        const char* param;
        const int32_t id = cliNext(argc, argv, &next, kOptions, kUsage, &param);
        if (id == CLI_WORD) {
            // The first two words are the command and its file. A third is the first tile number,
            // for create when no --from has been seen; any later word is an image, which the other
            // forms refuse further down.
            if (words.size() < 2 ||
                (words.size() < 3 && !from && strcasecmp(words[0], "create") == 0)) {
                words.push_back(param);
            } else {
                // The image takes the options gathered so far and the word starts afresh: in
                // "--offset 3,4 a.png b.png" the offset applies to a.png alone.
                images.push_back({param, anm});
                anm = 0;
                pending = nullptr;
            }
            continue;
        }
        switch (id) {
            case SW_PALETTE:
                palettePath = param;
                break;
            case SW_DIR:
                dir = param;
                break;
            case SW_FROM:
                from = param;
                break;
            case SW_OUT:
                out = param;
                break;
            case SW_OFFSET:
                anm = ParseOffsets(param, anm, "");
                pending = "--offset";
                break;
            case SW_ANIM:
                anm = ParseAnimation(param, anm, "");
                pending = "--anim";
                break;
            case SW_EMPTY:
                // Stands in an image's place, so it uses up the options before it in the same way.
                images.push_back({nullptr, anm});
                anm = 0;
                pending = nullptr;
                break;
        }
    }
    if (words.empty()) cliUsageError("Missing command\n");
    const char* command = words[0];
    const bool create = strcasecmp(command, "create") == 0;
    const bool list = strcasecmp(command, "list") == 0;
    const bool extract = strcasecmp(command, "extract") == 0;
    const bool palette = strcasecmp(command, "palette") == 0;
    const bool table = strcasecmp(command, "table") == 0;
    if (!create && !list && !extract && !palette && !table)
        cliUsageError("Unknown command %s\n", command);
    if (words.size() < 2)
        cliUsageError(palette ? "Missing palette name\n"
                      : table ? "Missing table name\n"
                              : "Missing ART file name\n");
    if (from && !create) cliUsageError("--from goes with create only\n");
    // Covers both orders on the command line: a number before --from has become a third word, one
    // after it has landed in `images`.
    if (from && (words.size() > 2 || !images.empty() || pending))
        cliUsageError("--from takes no first tile number, images or tile options\n");
    if (!create && !images.empty()) cliUsageError("%s takes one file name only\n", command);
    // Also catches a tile option given to a command that takes none, such as list, since no image
    // can follow it there.
    if (pending) cliUsageError("%s has no image after it\n", pending);
    if (dir && !extract) cliUsageError("-d goes with extract only\n");
    if (out && !palette && !table) cliUsageError("-o goes with palette and table only\n");
    if ((palette || table) && !out) cliUsageError("%s needs -o\n", command);
    if ((list || palette) && palettePath) cliUsageError("--palette does not go with %s\n", command);
    if ((extract || table) && !palettePath) cliUsageError("%s needs --palette\n", command);

    const char* path = words[1];
    Palette pal;
    // Without --palette `pal` stays unfilled, so the create branches pass a null pointer in its
    // place.
    if (palettePath) pal = LoadPalette(palettePath);
    if (create && from) {
        const MANIFEST m = ReadManifest(path, from);
        Create(path, m.header,
               LoadManifestTiles(m, path, palettePath, palettePath ? &pal : nullptr));
    } else if (create) {
        long first;
        if (words.size() < 3) cliUsageError("Missing first tile number\n");
        if (!cliParseNumber(words[2], 0, kMaxTiles - 1, &first))
            cliUsageError("Bad first tile number %s: 0 to %i\n", words[2], int(kMaxTiles - 1));
        std::vector<std::string> paths;
        // Turns the null path of an --empty tile into the empty string that CheckDeclaredSizes
        // expects.
        for (const IMAGE& image : images) paths.push_back(image.path ? image.path : "");
        CheckDeclaredSizes(path, int32_t(images.size()), paths);
        std::vector<TILE> tiles;
        for (const IMAGE& image : images) {
            TILE t;
            if (image.path) LoadImageInto(image.path, palettePath ? &pal : nullptr, &t);
            // Set after the image is loaded, so the command line decides the word whatever loading
            // put there.
            t.anm = image.anm;
            tiles.push_back(std::move(t));
        }
        const int32_t n = int32_t(tiles.size());
        // Version 1 and a range that follows from the count: FIRST 256 with three images gives
        // 256..258.
        Create(path, {1, n, int32_t(first), int32_t(first) + n - 1}, tiles);
    } else if (list) {
        List(path);
    } else if (extract) {
        Extract(path, palettePath, pal, dir);
    } else if (palette) {
        // The palette command takes its palette as the file word, not through --palette, which was
        // refused for it above.
        PalettePreview(LoadPalette(path), out);
    } else {
        TablePreview(path, pal, out);
    }
    // Status 0 is not final yet: the exit check that cliInit registered can still turn it into 1.
    return 0;
}

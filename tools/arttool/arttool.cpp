// arttool: builds TILESnnn.ART files from PNG images, lists and unpacks them.
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "artpng.h"
#include "artread.h"
#include "engine/art.h"
#include "pc/dos.h"
#include "toolkit/misc.h"
#include "toolkit/program.h"

enum : int32_t { SW_HELP, SW_PALETTE, SW_OFFSET, SW_ANIM, SW_EMPTY, SW_DIR };

struct OPTION {
    const char* text;
    int32_t id;
    bool hasParam;
};

// Parameters are taken as they stand, so offsets may be negative.
static const OPTION kOptions[] = {
    {"-?", SW_HELP, false},        {"--help", SW_HELP, false}, {"--palette", SW_PALETTE, true},
    {"--offset", SW_OFFSET, true}, {"--anim", SW_ANIM, true},  {"--empty", SW_EMPTY, false},
    {"-d", SW_DIR, true},
};

static const char kUsage[] =
    "Usage:  arttool create TILESnnn.ART FIRST [--palette GAME.PAL] [tile options] IMAGE.png ...\n"
    "        arttool list TILESnnn.ART\n"
    "        arttool extract TILESnnn.ART --palette GAME.PAL [-d DIR]\n"
    "\n"
    "  create   builds an ART file holding the images as tiles FIRST, FIRST + 1, ...\n"
    "           Indexed images keep their colour indices; true-colour images take\n"
    "           the closest colours of the palette, and their transparent pixels\n"
    "           colour 255. These options go before the image they are for:\n"
    "             --offset X,Y              picture offsets, -128..127\n"
    "             --anim FRAMES,TYPE,SPEED  0..31 further frames; TYPE none,\n"
    "                                       oscillate, forward or backward; SPEED 0..15\n"
    "             --empty                   a tile without pixels instead of an image\n"
    "  list     shows every tile's number, size, picture offsets and animation\n"
    "  extract  writes every tile with pixels as an indexed PNG, tileNNNN.png,\n"
    "           into DIR (default: the current directory)\n"
    "  -?       shows this text\n";

static const char* const kTypeNames[4] = {"none", "oscillate", "forward", "backward"};

// Reads a whole number from all of `text`; false when it is not one or lies outside lo..hi.
static bool ParseNumber(const char* text, long lo, long hi, long* value) {
    char* end;
    long v = strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < lo || v > hi) return false;
    *value = v;
    return true;
}

// Splits "a,b[,c]" into `count` fields.
static std::vector<std::string> Fields(const char* text, size_t count) {
    std::vector<std::string> fields(1);
    for (const char* p = text; *p; p++) {
        if (*p == ',')
            fields.emplace_back();
        else
            fields.back() += *p;
    }
    if (fields.size() != count) fields.clear();
    return fields;
}

static int32_t ParseOffsets(const char* text, int32_t anm) {
    std::vector<std::string> f = Fields(text, 2);
    long x, y;
    if (f.empty() || !ParseNumber(f[0].c_str(), -128, 127, &x) ||
        !ParseNumber(f[1].c_str(), -128, 127, &y))
        QuitMessage("Bad offsets %s: X,Y from -128 to 127\n", text);
    return picanmMake(picanmFrames(anm), picanmType(anm), int32_t(x), int32_t(y), picanmSpeed(anm));
}

static int32_t ParseAnimation(const char* text, int32_t anm) {
    std::vector<std::string> f = Fields(text, 3);
    long frames, speed, type = -1;
    if (!f.empty())
        for (long t = 0; t < 4; t++)
            if (strcasecmp(f[1].c_str(), kTypeNames[t]) == 0) type = t;
    if (type < 0 || !ParseNumber(f[0].c_str(), 0, 31, &frames) ||
        !ParseNumber(f[2].c_str(), 0, 15, &speed))
        QuitMessage("Bad animation %s: FRAMES,TYPE,SPEED\n", text);
    return picanmMake(int32_t(frames), int32_t(type), picanmXOffset(anm), picanmYOffset(anm),
                      int32_t(speed));
}

static Palette LoadPalette(const char* path) {
    Palette pal(768);
    int h = dosOpen(path, O_RDONLY | O_BINARY);
    long length = h == -1 ? -1 : dosFileLength(h);
    if (h != -1) dosClose(h);
    if (length == -1) QuitMessage("Cannot open %s\n", path);
    if (length != 768) QuitMessage("%s is not a palette of 768 bytes\n", path);
    if (!FileLoad(path, pal.data(), 768)) QuitMessage("Error reading %s\n", path);
    return pal;
}

// Reads and checks an ART file; the pixels only when `pixels` is set.
static std::vector<TILE> ReadArt(const char* path, ARTHEADER* header, bool pixels) {
    int h = dosOpen(path, O_RDONLY | O_BINARY);
    if (h == -1) QuitMessage("Cannot open %s\n", path);
    const long length = dosFileLength(h);
    std::vector<uint8_t> file(size_t(length > 0 ? length : 0));
    const bool read = length >= 0 && FileRead(h, file.data(), int32_t(file.size()));
    dosClose(h);
    if (!read) QuitMessage("Error reading %s\n", path);

    std::vector<TILE> tiles;
    char message[kArtMessageSize];
    if (!ParseArt(path, file.data(), file.size(), header, pixels, &tiles, message))
        QuitMessage("%s", message);
    return tiles;
}

static void Put(std::vector<uint8_t>& out, const void* p, size_t n) {
    out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
}

static void Create(const char* path, int32_t first, const std::vector<TILE>& tiles) {
    if (tiles.empty()) QuitMessage("No images to put into %s\n", path);
    ARTHEADER header{1, int32_t(tiles.size()), first, first + int32_t(tiles.size()) - 1};
    if (!artRangeValid(header))
        QuitMessage("Tiles %i..%i lie outside 0..%i\n", int(header.first), int(header.last),
                    int(kMaxTiles - 1));
    int64_t total = artDataStart(header);
    for (const TILE& t : tiles) total += int64_t(t.pixels.size());
    if (total > INT32_MAX) QuitMessage("%s would be larger than 2 GB\n", path);

    std::vector<uint8_t> out;
    Put(out, &header, sizeof header);
    for (const TILE& t : tiles) Put(out, &t.w, 2);
    for (const TILE& t : tiles) Put(out, &t.h, 2);
    for (const TILE& t : tiles) Put(out, &t.anm, 4);
    for (const TILE& t : tiles) Put(out, t.pixels.data(), t.pixels.size());
    if (!FileSaveReplacing(path, out.data(), int32_t(out.size())))
        QuitMessage("Cannot write %s\n", path);
}

static void List(const char* path) {
    ARTHEADER header;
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

static void Extract(const char* path, const Palette& pal, const char* dir) {
    ARTHEADER header;
    std::vector<TILE> tiles = ReadArt(path, &header, true);
    if (dir) mkdir(dir, 0777);
    for (size_t i = 0; i < tiles.size(); i++) {
        if (tiles[i].w == 0 || tiles[i].h == 0) continue;
        char name[16];
        snprintf(name, sizeof name, "tile%04i.png", int(header.first + i));
        std::string out = dir ? std::string(dir) + "/" + name : name;
        if (!artWritePng(out.c_str(), tiles[i].w, tiles[i].h, tiles[i].pixels.data(), pal.data()))
            QuitMessage("Cannot write %s\n", out.c_str());
        printf("%s\n", out.c_str());
    }
}

int main(int argc, char* argv[]) {
    std::vector<const char*> words;
    const char *palettePath = nullptr, *dir = nullptr, *pending = nullptr;
    int32_t anm = 0;
    // Images wait until the palette is known; their options are kept with them.
    struct IMAGE {
        const char* path;  // null for an empty tile
        int32_t anm;
    };
    std::vector<IMAGE> images;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0') {
            if (words.size() < 2 || (words.size() < 3 && strcasecmp(words[0], "create") == 0)) {
                words.push_back(arg);
            } else {
                images.push_back({arg, anm});
                anm = 0;
                pending = nullptr;
            }
            continue;
        }
        const OPTION* option = nullptr;
        for (const OPTION& o : kOptions)
            if (strcasecmp(arg, o.text) == 0) option = &o;
        if (!option) QuitMessage("Invalid switch %s\n", arg);
        const char* param = nullptr;
        if (option->hasParam) {
            if (++i == argc) QuitMessage("Missing parameter after %s\n", arg);
            param = argv[i];
        }
        switch (option->id) {
            case SW_HELP:
                fputs(kUsage, stdout);
                return 0;
            case SW_PALETTE:
                palettePath = param;
                break;
            case SW_DIR:
                dir = param;
                break;
            case SW_OFFSET:
                anm = ParseOffsets(param, anm);
                pending = option->text;
                break;
            case SW_ANIM:
                anm = ParseAnimation(param, anm);
                pending = option->text;
                break;
            case SW_EMPTY:
                images.push_back({nullptr, anm});
                anm = 0;
                pending = nullptr;
                break;
        }
    }
    if (words.empty()) {
        fputs(kUsage, stdout);
        return 0;
    }
    const char* command = words[0];
    const bool create = strcasecmp(command, "create") == 0;
    const bool list = strcasecmp(command, "list") == 0;
    const bool extract = strcasecmp(command, "extract") == 0;
    if (!create && !list && !extract) QuitMessage("Unknown command %s\n", command);
    if (words.size() < 2) QuitMessage("Missing ART file name\n");
    if (!create && !images.empty()) QuitMessage("%s takes the ART file name only\n", command);
    if (pending) QuitMessage("%s has no image after it\n", pending);
    if (dir && !extract) QuitMessage("-d goes with extract only\n");
    if (list && palettePath) QuitMessage("--palette does not go with list\n");
    if (extract && !palettePath) QuitMessage("extract needs --palette\n");

    const char* path = words[1];
    Palette pal;
    if (palettePath) pal = LoadPalette(palettePath);
    if (create) {
        long first;
        if (words.size() < 3) QuitMessage("Missing first tile number\n");
        if (!ParseNumber(words[2], 0, kMaxTiles - 1, &first))
            QuitMessage("Bad first tile number %s: 0 to %i\n", words[2], int(kMaxTiles - 1));
        std::vector<TILE> tiles;
        for (const IMAGE& image : images) {
            TILE t;
            char message[kArtMessageSize];
            if (image.path && !ReadImage(image.path, palettePath ? &pal : nullptr, &t, message))
                QuitMessage("%s", message);
            t.anm = image.anm;
            tiles.push_back(std::move(t));
        }
        Create(path, int32_t(first), tiles);
    } else if (list) {
        List(path);
    } else {
        Extract(path, pal, dir);
    }
    return 0;
}

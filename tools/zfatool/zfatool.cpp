// zfatool: shows ZFA animations' contents and draws their frames as the editor does.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "artpng.h"
#include "cli.h"
#include "gif.h"
#include "globals.h"
#include "pc/dos.h"
#include "render.h"
#include "toolkit/misc.h"
#include "toolkit/resource.h"
#include "toolkit/zheap.h"
#include "zfaedit.h"

enum : int32_t {
    SW_JSON,
    SW_OUT,
    SW_DIR,
    SW_FRAME,
    SW_TIME,
    SW_DATA,
    SW_SCALE,
    SW_CROP,
    SW_TRANSPARENT
};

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
    {nullptr, 0, false},
};

static const char kUsage[] =
    "Usage:  zfatool info FILE.ZFA [--json]\n"
    "        zfatool render FILE.ZFA -o OUT.png [--frame N | --time TICKS] [drawing options]\n"
    "        zfatool frames FILE.ZFA -d DIR [drawing options]\n"
    "        zfatool gif FILE.ZFA -o OUT.gif [--transparent] [drawing options]\n"
    "\n"
    "  info     shows the header and every frame's used layers, trigger and sound;\n"
    "           --json gives the same as JSON\n"
    "  render   draws one frame (default: the first) as an indexed PNG\n"
    "  frames   draws every frame as DIR/frameNNNN.png\n"
    "  gif      writes an animated GIF looping at the animation's speed;\n"
    "           --transparent leaves the background transparent\n"
    "\n"
    "Frames are drawn as the editor draws them, from TORVE.RFF (and the loose\n"
    "files beside it), TILESnnn.ART and TORVE.INI in the current folder, in the\n"
    "colours the screen shows. Drawing options:\n"
    "  --data DIR   takes the data from DIR instead\n"
    "  --scale N    1: 320 x 200 (default), 2: the editor's 640 x 400\n"
    "  --crop       keeps only the box of the pixels the frames draw\n"
    "  --help, -?   shows this text\n"
    "  --version    shows the version\n";

static const char* const kFlagNames[] = {"translucent",  "", "flip-y", "",      "top-left",
                                         "translucent2", "", "",       "flip-x"};

// The layer flags the editor knows, by name, separated by `separator`.
static std::string FlagNames(int32_t flags, const char* separator, const char* quote) {
    std::string names;
    for (int bit = 0; bit < 9; bit++)
        if ((flags & (1 << bit)) && kFlagNames[bit][0] != '\0')
            names +=
                (names.empty() ? "" : separator) + std::string(quote) + kFlagNames[bit] + quote;
    return names;
}

static std::string JsonString(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        char escaped[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            snprintf(escaped, sizeof escaped, "\\u%04X", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

static int32_t Duration() {
    return gZFA->nFrames * gZFA->ticksPerFrame;  // at most 1,024 x 32,767
}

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
            if (t.id <= 0) continue;
            const std::string names = FlagNames(t.flags, ",", "");
            printf(
                "  layer %i: tile %i, x %i, y %i, zoom %i, angle %i, shade %i, palookup %i, "
                "flags 0x%X%s%s%s\n",
                int(l), int(t.id), int(t.x), int(t.y), int(t.zoom), int(t.angle), int(t.shade),
                int(t.palookup), unsigned(t.flags), names.empty() ? "" : " (", names.c_str(),
                names.empty() ? "" : ")");
        }
    }
}

static void InfoJson(const char* path, int32_t fileVersion) {
    printf(
        "{\"file\": %s, \"version\": %i, \"frames\": %i, \"ticksPerFrame\": %i, "
        "\"duration\": %i, \"seconds\": %.3f, \"origin\": {\"x\": %i, \"y\": %i},\n"
        " \"frameList\": [",
        JsonString(path).c_str(), fileVersion >> 8, int(gZFA->nFrames), int(gZFA->ticksPerFrame),
        int(Duration()), Duration() / 120.0, int(gZFA->x), int(gZFA->y));
    for (int32_t f = 0; f < gZFA->nFrames; f++) {
        const FRAME& frame = gZFA->frames[f];
        printf(
            "%s\n  {\"frame\": %i, \"trigger\": %i, \"sound\": {\"id\": %i, \"volume\": %i, "
            "\"priority\": %i}, \"layers\": [",
            f ? "," : "", int(f), int(frame.triggerId), int(frame.soundId), frame.volume,
            frame.priority);
        bool first = true;
        for (int32_t l = 0; l < kMaxLayers; l++) {
            const TILE_FRAME& t = frame.layers[l];
            if (t.id <= 0) continue;
            printf(
                "%s\n    {\"layer\": %i, \"tile\": %i, \"x\": %i, \"y\": %i, \"zoom\": %i, "
                "\"angle\": %i, \"shade\": %i, \"palookup\": %i, \"flags\": %i, "
                "\"flagNames\": [%s]}",
                first ? "" : ",", int(l), int(t.id), int(t.x), int(t.y), int(t.zoom), int(t.angle),
                int(t.shade), int(t.palookup), int(t.flags),
                FlagNames(t.flags, ", ", "\"").c_str());
            first = false;
        }
        printf("%s]}", first ? "" : "\n  ");
    }
    printf("%s]}\n", gZFA->nFrames ? "\n " : "");
}

// Loads the animation with the editor's loader; its errors end the program.
// The loader gives every name the extension .ZFA, so no other is taken.
static int32_t Load(const char* path) {
    char drive[kMaxPath], folder[kMaxPath], name[kMaxPath], ext[kMaxPath];
    dosSplitPath(path, drive, folder, name, ext);
    if (ext[0] != '\0' && strcasecmp(ext, ".ZFA") != 0) cliFail("%s is not a .ZFA file\n", path);
    Resource::heap = new ZHeap(int32_t(dpmiDetermineMaxRealAlloc()));
    gZFA = static_cast<EditZFA*>(Resource::Alloc(kEditBufferSize));
    SetZFAName(path);
    if (!LoadZFA()) cliFail("Cannot open %s\n", path);
    // The version word as the file has it; the loader converts version 1.
    char file[kMaxPath];
    snprintf(file, sizeof file, "%s", path);
    ChangeExtension(file, ".ZFA");
    uint8_t head[6] = {};
    int h = dosOpen(file, O_RDONLY | O_BINARY);
    if (h != -1) {
        FileRead(h, head, sizeof head);
        dosClose(h);
    }
    return head[4] | head[5] << 8;
}

// An output path as typed, made absolute before the data folder is entered.
static std::string Absolute(const std::string& cwd, const char* path) {
    return path[0] == '/' ? path : cwd + "/" + path;
}

static void SavePng(const std::string& path, const PICTURE& p, const std::vector<uint8_t>& pal,
                    const char* shown) {
    if (!artWritePng(path.c_str(), p.width, p.height, p.pixels.data(), pal.data(), false))
        cliFail("Cannot write %s\n", shown);
    printf("%s\n", shown);
}

int main(int argc, char* argv[]) {
    cliInit("zfatool");
    std::vector<const char*> words;
    const char *out = nullptr, *dir = nullptr, *data = nullptr, *frameText = nullptr,
               *timeText = nullptr;
    bool json = false, crop = false, transparent = false;
    long scale = 1;
    for (int next = 1; next < argc;) {
        const char* param;
        const int32_t id = cliNext(argc, argv, &next, kOptions, kUsage, &param);
        if (id == CLI_WORD) {
            if (words.size() == 2) cliUsageError("Unexpected %s\n", param);
            words.push_back(param);
            continue;
        }
        switch (id) {
            case SW_JSON:
                json = true;
                break;
            case SW_OUT:
                out = param;
                break;
            case SW_DIR:
                dir = param;
                break;
            case SW_FRAME:
                frameText = param;
                break;
            case SW_TIME:
                timeText = param;
                break;
            case SW_DATA:
                data = param;
                break;
            case SW_CROP:
                crop = true;
                break;
            case SW_TRANSPARENT:
                transparent = true;
                break;
            case SW_SCALE:
                if (!cliParseNumber(param, 1, 2, &scale))
                    cliUsageError("Bad scale %s: 1 or 2\n", param);
                break;
        }
    }
    if (words.empty()) cliUsageError("Missing command\n");
    const char* command = words[0];
    const bool info = strcmp(command, "info") == 0, render = strcmp(command, "render") == 0;
    const bool frames = strcmp(command, "frames") == 0, gif = strcmp(command, "gif") == 0;
    if (!info && !render && !frames && !gif) cliUsageError("Unknown command %s\n", command);
    if (words.size() < 2) cliUsageError("Missing ZFA file name\n");
    if (json && !info) cliUsageError("--json goes with info only\n");
    if (info && (out || dir || data || frameText || timeText || crop || transparent || scale != 1))
        cliUsageError("info takes the file name and --json only\n");
    if ((render || gif) && !out) cliUsageError("%s needs -o\n", command);
    if (frames && !dir) cliUsageError("frames needs -d\n");
    if (out && !render && !gif) cliUsageError("-o goes with render and gif only\n");
    if (dir && !frames) cliUsageError("-d goes with frames only\n");
    if ((frameText || timeText) && !render)
        cliUsageError("--frame and --time go with render only\n");
    if (frameText && timeText) cliUsageError("Give --frame or --time, not both\n");
    if (transparent && !gif) cliUsageError("--transparent goes with gif only\n");

    const char* path = words[1];
    const int32_t fileVersion = Load(path);
    if (info) {
        json ? InfoJson(path, fileVersion) : Info(path, fileVersion);
        return 0;
    }
    if (gZFA->nFrames == 0) cliFail("%s has no frames\n", path);
    long ticks = 0;
    if (frameText && !cliParseNumber(frameText, 0, gZFA->nFrames - 1, &ticks))
        cliFail("Bad frame %s: 0 to %i\n", frameText, int(gZFA->nFrames - 1));
    if (timeText && !cliParseNumber(timeText, 0, Duration() - 1, &ticks))
        cliFail("Bad time %s: 0 to %i ticks\n", timeText, int(Duration() - 1));
    if (frameText) ticks *= gZFA->ticksPerFrame;

    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) cliFail("Cannot read the current folder\n");
    const std::string target = Absolute(cwd, out ? out : dir);
    if (frames && mkdir(target.c_str(), 0777) != 0 && errno != EEXIST)
        cliFail("Cannot create folder %s\n", dir);
    if (data && chdir(data) != 0) cliFail("Cannot enter %s\n", data);
    renderInit(int32_t(scale));
    const std::vector<uint8_t> pal = renderPalette();

    // The frames to draw, each by the first tick it shows.
    std::vector<int32_t> times;
    if (render) times.push_back(int32_t(ticks));
    for (int32_t f = 0; !render && f < gZFA->nFrames; f++) times.push_back(f * gZFA->ticksPerFrame);
    BOX box{0, 0, 320 * int32_t(scale), 200 * int32_t(scale)};
    if (crop) {
        box = {box.x1, box.y1, 0, 0};
        for (int32_t t : times) {
            const BOX b = renderBounds(t);
            if (b.x0 == b.x1) continue;
            box = {std::min(box.x0, b.x0), std::min(box.y0, b.y0), std::max(box.x1, b.x1),
                   std::max(box.y1, b.y1)};
        }
        if (box.x1 == 0) box = {0, 0, 320 * int32_t(scale), 200 * int32_t(scale)};
    }
    const uint8_t background = transparent ? 255 : 0;
    std::vector<PICTURE> pictures;
    for (int32_t t : times) pictures.push_back(renderCrop(renderFrame(t, background), box));

    if (render) {
        SavePng(target, pictures[0], pal, out);
    } else if (frames) {
        for (size_t f = 0; f < pictures.size(); f++) {
            char name[32];
            snprintf(name, sizeof name, "frame%04zu.png", f);
            SavePng(target + "/" + name, pictures[f], pal, (std::string(dir) + "/" + name).c_str());
        }
    } else {
        if (!gifWrite(target.c_str(), pictures, gifDelays(gZFA->nFrames, gZFA->ticksPerFrame), pal,
                      transparent ? 255 : -1))
            cliFail("Cannot write %s\n", out);
        printf("%s\n", out);
    }
    return 0;
}

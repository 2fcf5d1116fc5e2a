// LUTGEN: builds colour, shade, fog and translucency tables and palettes
// against the game palette.
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "pc/dos.h"
#include "tables.h"
#include "toolkit/getopt.h"
#include "toolkit/inifile.h"
#include "toolkit/misc.h"
#include "toolkit/program.h"
#include "toolkit/textio.h"

static IniFile LutgenINI;  // LUTGEN.INI, read by ReadSettings

// Set by ReadSettings and checked by CheckSettings; the table builders rely on both having run.
static int32_t nPalLookups, weightR, weightG, weightB, maxDark;
static char gamePalName[kMaxPath];
// The destination as typed, empty until RunCommands meets it. OutputName derives the table names
// from it.
static char destName[kMaxPath];

// What GetOptions returns for the letters in the table below; RunCommands acts on them.
enum : int32_t { SW_HELP, SW_CLU, SW_FLU, SW_PAL, SW_PLU, SW_TLU };

static const SWITCH switches[] = {
    {"?", SW_HELP, false}, {"C", SW_CLU, true}, {"F", SW_FLU, true}, {"P", SW_PAL, true},
    {"S", SW_PLU, true},   {"T", SW_TLU, true}, {nullptr, 0, false},
};

// ShowBanner and QuitMessage hand over text of one or more lines; the console
// takes it line by line.
static void PrintMessage(const char* text) {
    // Prints up to a newline and steps over it, or prints the rest and stops at the terminator:
    // "a\nb" gives two calls, "a" and "b". The text goes through "%.*s", so percent signs in it
    // are printed as they are.
    while (*text) {
        const char* end = strchr(text, '\n');
        int length = end ? int(end - text) : int(strlen(text));
        tioPrint("%.*s", length, text);
        text += end ? length + 1 : length;
    }
}

static void PrintUsage() {
    tioPrint("Syntax:  LUTGEN destfile command");
    tioPrint("-c filename  create color LUT (CLU) using specified palette file");
    tioPrint("-f N[,O]     create fog LUT (FLU) with gray level of N, opacity O");
    tioPrint("-s filename  create shade LUT (PLU) using specified palette file");
    tioPrint("-p filename  create palette (PAL) from specified lookup table (CLU/PLU)");
    tioPrint("-t N         create translucency LUT (TLU) with opacity of N%%");
    tioPrint("-?           this help");
}

[[noreturn]] static void ShowUsage() {
    PrintUsage();
    exit(0);
}

// The title and the message hook must be set before ShowBanner, which uses them.
static void StartConsole() {
    tioInit(0);
    gBannerTitle = "          LutGen Version 1.0    native build for Linux";
    gMessagePrint = PrintMessage;
    ShowBanner();
}

static void ShowHelp() {
    StartConsole();
    PrintUsage();
    tioPrint("LUTGEN.INI in the current folder names the game palette (GamePal=FILE.PAL);");
    tioPrint("palettes and tables are looked for there unless their names hold a path.");
}

// The distance tables, filled once before the first table is matched.
static void PrepareSearch() {
    // Several commands in one run share the same tables, so the work is done for the first that
    // needs them. The weights must already be read and checked, since later changes to them would
    // have no effect.
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    tioPrint("Creating distance lookup table");
    for (int32_t d = 0; tioGauge(d, 256); d++) lutSetDistance(d, weightR, weightG, weightB);
    lutPrepare();
}

// A file name must fit a path buffer once it has the extension `ext`, which
// replaces its own or, without `replace`, is only added when it has none.
static void CheckName(const char* name, const char* ext, bool replace) {
    // Measured before the split, so a name too long for the path buffers is not split into them.
    // The extension is then swapped in the count: "GAME.PALETTE" with ".CLU" is 12 - 8 + 4 = 8
    // characters.
    size_t length = strlen(name);
    if (length < kMaxPath && ext) {
        char drive[kMaxPath], dir[kMaxPath], base[kMaxPath], own[kMaxPath];
        dosSplitPath(name, drive, dir, base, own);
        if (replace || !own[0]) length = length - strlen(own) + strlen(ext);
    }
    // A length equal to kMaxPath is refused too, since the terminator needs a byte.
    if (length >= kMaxPath) QuitMessage("File name too long: %s", name);
}

// The destination with its extension replaced by `ext`.
static void OutputName(char* path, const char* ext) {
    // Fits because RunCommands checked the name with ".CLU", and the other table extensions have
    // the same length.
    strcpy(path, destName);
    ChangeExtension(path, ext);
}

static std::unique_ptr<uint8_t[]> NewTable(int32_t size) {
    // The nothrow form returns null on failure, which lets the program end with its own message
    // instead of an exception.
    std::unique_ptr<uint8_t[]> table(new (std::nothrow) uint8_t[size]);
    if (!table) QuitMessage("Not enough memory for %d bytes", size);
    return table;
}

// `backupExt`: a file replaced is kept under that extension.
static void SaveTable(const char* name, const void* data, int32_t size,
                      const char* backupExt = nullptr) {
    if (!FileSaveReplacing(name, data, size, backupExt)) QuitMessage("Error writing %s", name);
}

// A -c or -s palette: the name gets ".PAL" if it has no extension.
static void LoadPalette(char* name, const char* arg, RGB* pal) {
    // The check has to precede the copy: `name` must have room for kMaxPath bytes, and the added
    // extension counts towards that.
    CheckName(arg, ".PAL", false);
    strcpy(name, arg);
    AddExtension(name, ".PAL");
    if (!FileLoad(name, pal, kPalSize)) QuitMessage("Error loading %s", name);
}

static void CheckOpacity(long opacity) {
    if (opacity < 0 || opacity > 100) QuitMessage("Opacity out of range (0-100): %ld", opacity);
}

// `name` serves twice, first for the palette read and then, once the table is built, for the file
// written.
static void CreateCLU(const char* arg) {
    char name[kMaxPath];
    RGB pal[256];
    LoadPalette(name, arg, pal);
    PrepareSearch();
    tioPrint("Building color LUT from %s", name);
    auto clu = NewTable(kCLUSize);
    lutBuildCLU(pal, clu.get());
    OutputName(name, ".CLU");
    SaveTable(name, clu.get(), kCLUSize);
}

static void CreatePLU(const char* arg) {
    char name[kMaxPath];
    RGB pal[256];
    LoadPalette(name, arg, pal);
    PrepareSearch();
    tioPrint("Building shade LUT from %s", name);
    // One row of 256 bytes per shade: the default of 32 gives 8192 bytes. CheckSettings keeps the
    // product within 32 bits.
    int32_t size = nPalLookups * 256;
    auto plu = NewTable(size);
    lutBuildPLU(pal, nPalLookups, maxDark, plu.get());
    OutputName(name, ".PLU");
    SaveTable(name, plu.get(), size);
}

static void CreateFLU(const char* arg) {
    // Preset because sscanf leaves what it does not find alone: "128" keeps the opacity at 100,
    // "128,50" sets both.
    int gray = 0, opacity = 100;
    sscanf(arg, "%d,%d", &gray, &opacity);
    if (gray < 0 || gray > 255) QuitMessage("Gray level out of range (0-255): %d", gray);
    CheckOpacity(opacity);
    PrepareSearch();
    tioPrint("Building fog LUT, gray level = %d, opacity = %d%%", gray, opacity);
    auto flu = NewTable(kFLUSize);
    lutBuildFLU(gray, opacity, flu.get());
    char name[kMaxPath];
    OutputName(name, ".FLU");
    SaveTable(name, flu.get(), kFLUSize);
}

static void CreateTLU(const char* arg) {
    // Base 0 accepts hex as well, so "0x32" means 50. The range check runs on the long, before the
    // cast to int32_t.
    long opacity = strtol(arg, nullptr, 0);
    CheckOpacity(opacity);
    PrepareSearch();
    tioPrint("Building translucency LUT, opacity = %ld%%", opacity);
    auto tlu = NewTable(kTLUSize);
    lutBuildTLU(int32_t(opacity), tlu.get());
    char name[kMaxPath];
    OutputName(name, ".TLU");
    SaveTable(name, tlu.get(), kTLUSize);
}

static void CreatePAL(const char* arg) {
    // Checked with ".PAL" because the name gets that extension below; this also covers the split
    // and the copy into path buffers.
    CheckName(arg, ".PAL", true);
    char drive[kMaxPath], dir[kMaxPath], base[kMaxPath], ext[kMaxPath];
    dosSplitPath(arg, drive, dir, base, ext);
    if (strcasecmp(ext, ".CLU") != 0 && strcasecmp(ext, ".PLU") != 0)
        QuitMessage(".PLU or .CLU extension required for parameter %s", arg);
    // 256 bytes are read whichever kind of table it is; for a shade table that is one row's worth.
    auto table = NewTable(256);
    if (!FileLoad(arg, table.get(), 256)) QuitMessage("Error loading %s", arg);
    RGB pal[256];
    lutBuildPAL(table.get(), pal);
    char name[kMaxPath];
    strcpy(name, arg);
    ChangeExtension(name, ".PAL");
    // Often the palette the table came from: the one replaced stays as NAME.BAK.
    SaveTable(name, pal, kPalSize, ".BAK");
    tioPrint("Palette written to %s", name);
}

static void ReadSettings() {
    LutgenINI.Load("LUTGEN.INI");
    nPalLookups = LutgenINI.GetKeyInt(nullptr, "NumPalLookups", 32);
    weightR = LutgenINI.GetKeyInt(nullptr, "WeightR", 1);
    weightG = LutgenINI.GetKeyInt(nullptr, "WeightG", 1);
    weightB = LutgenINI.GetKeyInt(nullptr, "WeightB", 1);
    const char* gamePal = LutgenINI.GetKeyString(nullptr, "GamePal", "");
    maxDark = LutgenINI.GetKeyInt(nullptr, "MaxDark", 0xE000);
    // Comes before the copy into gamePalName. No extension is passed because none is added to this
    // name.
    CheckName(gamePal, nullptr, false);
    strcpy(gamePalName, gamePal);
}

// Values outside these ranges would index past the distance tables or
// overflow a distance or a table size.
static void CheckSettings() {
    // The upper bound is 8388607, and 8388607 * 256 still fits an int32_t, which CreatePLU needs
    // for its table size.
    if (nPalLookups <= 0 || nPalLookups > INT32_MAX / 256)
        QuitMessage("NumPalLookups out of range: %d", nPalLookups);
    if (maxDark < 0 || maxDark > 65536) QuitMessage("MaxDark out of range (0-65536): %d", maxDark);
    // Summed in 64 bits, so that large weights cannot wrap round to a small or negative total and
    // pass.
    if (weightR < 0 || weightG < 0 || weightB < 0 || int64_t(weightR) + weightG + weightB >= 33025)
        QuitMessage("Weights out of range (0 or more, sum below 33025)");
}

// A command runs as soon as it is read, so the destination must stand before -c, -f, -s or -t.
// Several commands may follow one destination, their files differing in extension.
static void RunCommands() {
    for (;;) {
        switch (GetOptions(switches)) {
            case GO_EOF:
                return;
            case GO_FULL:
                // A second plain word is an error, since there is one destination per run.
                if (destName[0]) QuitMessage("Invalid argument: %s", OptArgument);
                CheckName(OptArgument, ".CLU", true);
                strcpy(destName, OptArgument);
                break;
            case GO_INVALID:
                // No break is needed here or after ShowUsage, as both calls end the program.
                QuitMessage("Invalid argument: %s", OptArgument);
            case SW_HELP:
                ShowUsage();
            case SW_CLU:
                CreateCLU(OptArgument);
                break;
            case SW_FLU:
                CreateFLU(OptArgument);
                break;
            case SW_PAL:
                CreatePAL(OptArgument);
                break;
            case SW_PLU:
                CreatePLU(OptArgument);
                break;
            case SW_TLU:
                CreateTLU(OptArgument);
                break;
            default:  // a switch without its argument
                break;
        }
    }
}

int main(int argc, char* argv[]) {
    // Comes before StartConsole, which is why ShowHelp starts the console for itself.
    GetOptionsLong(argc, argv, "lutgen", ShowHelp);
    StartConsole();

    ReadSettings();
    // Loaded ahead of the commands, whose tables are matched against this palette.
    if (!FileLoad(gamePalName, gGamePal, kPalSize)) QuitMessage("Error loading %s", gamePalName);
    if (argc < 2) ShowUsage();
    // Must come before RunCommands, as the first table command fills the distance tables from
    // these settings.
    CheckSettings();

    tioPrint("nPalLookups = %d, WeightR = %d, WeightG = %d, WeightB = %d", nPalLookups, weightR,
             weightG, weightB);
    GetOptionsInit(argc, argv);
    RunCommands();

    tioPrint("%s", "");
    tioTerm();
    return 0;
}

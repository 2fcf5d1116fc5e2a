// patchseq: brings SEQ files to version 3 and forces chosen frame fields.
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "pc/dos.h"
#include "seq.h"
#include "seqfile.h"
#include "toolkit/error.h"
#include "toolkit/getopt.h"
#include "toolkit/misc.h"
#include "toolkit/program.h"

static const char THIS_FILE[] = "src\\patchseq";

enum {
    kSwitchHelp,
    kSwitchPalookup,
    kSwitchShade,
    kSwitchTranslucency,
    kSwitchXRepeat,
    kSwitchYRepeat,
};

static const SWITCH switches[] = {
    {"?", kSwitchHelp, false},   {"P", kSwitchPalookup, true},
    {"S", kSwitchShade, true},   {"T", kSwitchTranslucency, true},
    {"X", kSwitchXRepeat, true}, {"Y", kSwitchYRepeat, true},
    {nullptr, 0, false},
};

// One record per forced field, in the order they are applied, indexed by
// switch id - kSwitchPalookup.
static SEQ_FORCE gForce[] = {
    {kSeqPalookup, false, 0}, {kSeqShade, false, 0},   {kSeqTranslucency, false, 0},
    {kSeqXRepeat, false, 0},  {kSeqYRepeat, false, 0},
};

// Bits 12 and 13 for the translucency levels 0, 1 and 2.
static const uint32_t kTranslucencyBits[] = {0, 1, 3};

// Allocated once; every file overwrites it from the start.
static uint8_t* gSeq;

static void PrintUsage() {
    printf("Syntax:  PATCHSEQ [options] files[.seq]\n");
    printf("-pN           force all palookups to N\n");
    printf("-sN           force all shade values to N\n");
    printf("-t[0|1|2]     force translucency level\n");
    printf("-xN           force all x repeats to N\n");
    printf("-yN           force all y repeats to N\n");
    printf("-?            This help\n");
}

[[noreturn]] static void ShowUsage() {
    PrintUsage();
    exit(0);
}

static void ShowHelp() {
    ShowBanner();
    PrintUsage();
    printf(
        "The SEQ files are looked for in the current folder unless their names hold\n"
        "a path; no other file is read.\n");
}

// An integer literal read as a 32-bit long; text that is no number gives 0.
static int32_t ReadNumber(const char* text) {
    return int32_t(std::clamp<long>(strtol(text, nullptr, 0), INT32_MIN, INT32_MAX));
}

// The folder part of `pattern` as one name for its folder however it is typed.
static std::string CanonicalFolder(const char* drive, const char* dir) {
    char typed[kMaxPath], host[kMaxPath], real[PATH_MAX];
    dosMakePath(typed, drive, dir, ".", "");
    if (!dosResolvePath(typed, host, sizeof host) || !realpath(host, real)) return typed;
    return real;
}

// Appends every match of the pattern to the file list; a file named twice
// (by two patterns, or two spellings of its folder) is listed once, or its
// second run would replace the backup with the converted file.
static void CollectFiles(const char* pattern) {
    static std::set<std::string> listed;
    // Room for the path and for its backup name, which may add ".BAK".
    const size_t kBackupRoom = 4;
    char drive[kMaxPath], dir[kMaxPath], name[kMaxPath], ext[kMaxPath];
    dosSplitPath(pattern, drive, dir, name, ext);

    DOS_FIND find;
    if (dosFindFirst(pattern, _A_NORMAL, &find) != 0) {
        printf("%s not found\n", pattern);
        return;
    }
    std::string folder = CanonicalFolder(drive, dir) + "/";
    do {
        char path[kMaxPath];
        size_t length = size_t(snprintf(path, sizeof path, "%s%s%s", drive, dir, find.name));
        if (length + kBackupRoom >= kMaxPath) QuitMessage("Path too long: %s", pattern);
        if (listed.insert(folder + find.name).second) InsertFilename(path);
    } while (dosFindNext(&find) == 0);
    dosFindClose(&find);
}

static void ParseOptions() {
    for (;;) {
        int32_t id = GetOptions(switches);
        switch (id) {
            case GO_EOF:
                return;
            case GO_FULL:
                CollectFiles(OptArgument);
                break;
            case GO_INVALID:
                QuitMessage("Invalid argument: %s", OptArgument);
            case kSwitchHelp:
                ShowUsage();
            case kSwitchPalookup:
            case kSwitchShade:
            case kSwitchTranslucency:
            case kSwitchXRepeat:
            case kSwitchYRepeat: {
                int32_t value = ReadNumber(OptArgument);
                if (id == kSwitchTranslucency) {
                    if (value < 0 || value > 2)
                        QuitMessage("Invalid translucency argument: %s", OptArgument);
                    value = int32_t(kTranslucencyBits[value]);
                }
                gForce[id - kSwitchPalookup].forced = true;
                gForce[id - kSwitchPalookup].value = uint32_t(value);
                break;
            }
            default:  // a switch without its argument
                break;
        }
    }
}

// The messages of the steps of a rewrite that can fail.
static const char* const kReplaceErrors[] = {
    nullptr,
    "Error creating temporary file",
    "Error writing temporary file",
    "Error renaming file to backup",
    "Error renaming temporary file",
};

static void ProcessFile(const char* path) {
    char backup[kMaxPath];
    snprintf(backup, sizeof backup, "%s", path);
    ChangeExtension(backup, ".BAK");

    printf("%s: ", path);
    if (strcasecmp(path, backup) == 0) QuitMessage("Can't back up a BAK file");

    int nFrames = seqLoad(path, gSeq);
    uint8_t* frames = gSeq + kSeqHeaderSize;
    memset(frames + nFrames * kSeqFrameSize, 0, kSeqTrailerSize);
    seqForce(frames, nFrames, gForce);
    memcpy(gSeq + offsetof(SEQHEADER, signature), kSeqSignature, sizeof kSeqSignature);
    memcpy(gSeq + offsetof(SEQHEADER, version), &kSeqVersion, sizeof kSeqVersion);

    int32_t size = kSeqHeaderSize + nFrames * kSeqFrameSize + kSeqTrailerSize;
    REPLACE_RESULT result;
    if (!FileSaveReplacing(path, gSeq, size, ".BAK", &result))
        QuitMessage("%s", kReplaceErrors[result]);
    printf("done.\n");
}

int main(int argc, char* argv[]) {
    gBannerTitle = "Framewright  Version 3.0  Sequence updater for TORVE";
    GetOptionsLong(argc, argv, "patchseq", ShowHelp);
    ShowBanner();
    gSeq = static_cast<uint8_t*>(malloc(kSeqBufferSize));
    dassert(gSeq != NULL);
    if (argc < 2) ShowUsage();

    GetOptionsInit(argc, argv);
    ParseOptions();
    OpenSaveBatch();
    for (FNODE* node = head.next; node != &head; node = node->next) ProcessFile(node->name);
    REPLACE_RESULT result;
    if (!FileBatchCommit(&result)) QuitMessage("%s", kReplaceErrors[result]);
    return 0;
}

/*
 * Brings the program up in text mode and handles its command line. zfaeditStartup creates the heap
 * and gZFA before it parses the options, because a -c run does all its work inside that parsing:
 * it gathers the matching files, loads and saves them one by one through gZFAName and gZFA, then
 * exits. Without -c, a file name is only stored in gZFAName and control returns to the caller.
 */
#include "zfaedit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "globals.h"
#include "pc/dos.h"
#include "pc/int386.h"
#include "toolkit/error.h"
#include "toolkit/getopt.h"
#include "toolkit/misc.h"
#include "toolkit/program.h"
#include "toolkit/resource.h"
#include "toolkit/zheap.h"

static const char THIS_FILE[] = "src\\zfaedit";

// The middle number is what GetOptions returns for the switch; the cases 0 and 1 in ParseOptions
// must match it.
static const SWITCH switches[] = {
    {"?", 0, false},
    {"C", 1, true},
    {nullptr, 0, false},
};

static void PrintUsage() {
    printf("Syntax:  ZFAEDIT [options] files[.zfa]\n");
    printf("-c            Batch convert files to current verson\n");
    printf("-?            This help\n");
}

void ShowUsage() {
    PrintUsage();
    exit(0);
}

static void ShowHelp() {
    ShowBanner();
    PrintUsage();
    printf(
        "The editor reads TORVE.RFF, GUI.RFF, TILES000.ART (TILES001.ART, ...) and\n"
        "TORVE.INI from the current folder: run it in the game's data folder.\n");
}

void SetZFAName(const char* name) {
    if (strlen(name) >= sizeof gZFAName) QuitMessage("File name too long: %.56s...", name);
    strcpy(gZFAName, name);
}

void ClockStrobe() {
    gGameClock = gGameClock + 1;
}

// The host file a name leads to once it has the ".ZFA" extension.
static std::string ZfaTarget(const char* name) {
    char path[kMaxPath], resolved[kMaxPath];
    snprintf(path, sizeof path, "%s", name);
    ChangeExtension(path, ".ZFA");
    if (!dosResolvePath(path, resolved, sizeof resolved)) return path;
    return resolved;
}

// The name in its folder of the file a match `name` leads to: a match named
// so already is that file.
static std::string ZfaTargetName(const std::string& prefix, const char* name) {
    char path[kMaxPath];
    snprintf(path, sizeof path, "%s", name);
    ChangeExtension(path, ".ZFA");
    if (strcmp(path, name) == 0) return name;
    std::string target = ZfaTarget((prefix + name).c_str());
    // Without a folder find_last_of gives npos, and npos + 1 is 0, so the whole name is kept.
    return target.substr(target.find_last_of("/\\") + 1);
}

void ConvertWildcards(const char* pattern) {
    char drive[kMaxPath], dir[kMaxPath], name[kMaxPath], ext[kMaxPath];
    dosSplitPath(pattern, drive, dir, name, ext);
    std::string prefix = std::string(drive) + dir;

    DOS_FIND find;
    if (dosFindFirst(pattern, _A_NORMAL, &find) != 0) {
        printf("%s not found\n", pattern);
        return;
    }
    // A.ZFA and A.TXT both lead to A.ZFA: convert it once, or the second
    // save would replace the original kept in A.BAK.
    std::set<std::string> targets;
    // The search is finished before the first save, so files the saves create cannot turn up as
    // matches.
    do {
        std::string path = prefix + find.name;
        if (targets.insert(ZfaTargetName(prefix, find.name)).second) InsertFilename(path.c_str());
    } while (dosFindNext(&find) == 0);
    dosFindClose(&find);

    OpenSaveBatch();
    // The list is a ring with head as its sentinel, so an empty list ends the loop at once.
    for (FNODE* node = head.next; node != &head; node = node->next) {
        SetZFAName(node->name);
        printf("Converting: %s\n", gZFAName);
        // A match whose ".ZFA" file does not exist is skipped, not saved
        // over; one that exists and cannot be read ends the run.
        if (!LoadZFA()) {
            // Only a failed open comes back here, since other faults end the program under
            // ZF_FATAL. The errno it left is kept before ZfaTarget, whose calls may change it.
            int error = errno;
            std::string target = ZfaTarget(gZFAName);
            if (error != ENOENT)
                QuitMessage("Cannot open %s: %s\n", target.c_str(), strerror(error));
            printf("Cannot open %s, skipped\n", target.c_str());
            continue;
        }
        SaveZFA();
    }
    CommitZFA();
}

void ParseOptions() {
    for (;;) {
        switch (GetOptions(switches)) {
            case GO_EOF:
                return;
            case GO_FULL:
                // A further name replaces the one before, so the last on the command line counts.
                SetZFAName(OptArgument);
                break;
            case GO_INVALID:
                QuitMessage("Invalid argument: %s", OptArgument);
            case 0:
                ShowUsage();
            case 1:
                ConvertWildcards(OptArgument);
                exit(0);
            default:
                break;
        }
    }
}

void zfaeditStartup(int argc, char** argv) {
    // Set before GetOptionsLong, which is handed ShowHelp and so may print the banner.
    gBannerTitle = "       ZFA Editor  Version 2.0";
    GetOptionsLong(argc, argv, "zfaedit", ShowHelp);
    ShowBanner();

    REGS regs{};
    // BIOS video function 0Fh returns the current display mode in AL.
    regs.h.ah = 0x0F;
    int386(0x10, &regs, &regs);
    gOldDisplayMode = regs.h.al;

    if (dosSetMaxHandles(30) < 30) ThrowError("Not enough file handles available");

    TorveINI.Load("TORVE.INI");
    gGamma = TorveINI.GetKeyInt("View", "Gamma", 0);

    Resource::heap = new ZHeap(int32_t(dpmiDetermineMaxRealAlloc()));
    gZFA = static_cast<EditZFA*>(Resource::Alloc(kEditBufferSize));
    dassert(gZFA != NULL);

    GetOptionsInit(argc, argv);
    ParseOptions();
}

// Map converter: upgrades MAP files from version 4 to version 5.1 in place.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "iob.h"
#include "mapconv.h"
#include "maprecord.h"
#include "pc/dos.h"
#include "toolkit/error.h"
#include "toolkit/getopt.h"
#include "toolkit/misc.h"

static const char THIS_FILE[] = "src\\mapup5";

namespace {

// Files to convert, in the order they were found.
struct PATHNODE {
    PATHNODE* next;
    char path[1];  // allocated as long as the path needs
};
PATHNODE* gPathHead;
PATHNODE** gPathTail = &gPathHead;

#pragma pack(push, 1)
struct ARTHEADER {
    int32_t version;
    int32_t numTiles;
    int32_t tileStart;
    int32_t tileEnd;
};
#pragma pack(pop)
static_assert(sizeof(ARTHEADER) == 16);

bool ReadArtFile(int handle) {
    ARTHEADER header = {};
    if (dosRead(handle, &header, sizeof header) != long(sizeof header) || header.version != 1) {
        ThrowError("Bad art file");
        return false;
    }
    if (header.tileEnd < header.tileStart) return true;
    if (header.tileStart < 0 || header.tileEnd >= kMaxTiles) {
        ThrowError("Tile number out of range in art file");
        return false;
    }
    int32_t n = header.tileEnd - header.tileStart + 1;
    dosSeek(handle, 2 * n, SEEK_CUR);  // widths
    // A cut file would leave heights of 0 and mark the sprites converted.
    if (dosRead(handle, &gTileHeight[header.tileStart], 2 * n) != 2 * n ||
        dosRead(handle, &gTileAnim[header.tileStart], 4 * n) != 4 * n) {
        ThrowError("Bad art file");
        return false;
    }
    return true;
}

// The series TILES000.ART, TILES001.ART, ... up to the first that does not
// exist. Without the first no height can be fixed, and a converted map could
// never be fixed later: nothing is converted then.
bool ReadTileTables() {
    for (int n = 0;; n++) {
        char name[kMaxPath];
        snprintf(name, sizeof name, "TILES%03i.ART", n);
        int handle = dosOpen(name, O_RDONLY | O_BINARY);
        if (handle < 0 && errno == ENOENT && n > 0) return true;
        if (handle < 0) {
            ThrowError(errno == ENOENT ? "ART files not found" : "Error opening art file");
            return false;
        }
        bool ok = ReadArtFile(handle);
        dosClose(handle);
        if (!ok) return false;
    }
}

bool AppendPath(const char* path) {
    size_t length = strlen(path);
    auto* node = static_cast<PATHNODE*>(malloc(offsetof(PATHNODE, path) + length + 1));
    if (!node) {
        ThrowError("Out of memory");
        return false;
    }
    node->next = nullptr;
    memcpy(node->path, path, length + 1);
    *gPathTail = node;
    gPathTail = &node->next;
    return true;
}

bool AddMatches(const char* pattern) {
    char drive[kMaxPath], dir[kMaxPath], name[kMaxPath], ext[kMaxPath];
    dosSplitPath(pattern, drive, dir, name, ext);
    // Room for the longest 8.3 name; a cut path would name another file.
    if (strlen(pattern) >= size_t(kMaxPath) ||
        strlen(drive) + strlen(dir) + 12 >= size_t(kMaxPath)) {
        ThrowError("Path too long");
        return false;
    }
    DOS_FIND find;
    if (dosFindFirst(pattern, _A_NORMAL, &find) != 0) {
        printf("%s not found\n", pattern);
        return true;
    }
    bool ok = true;
    do {
        char path[kMaxPath];
        dosMakePath(path, drive, dir, find.name, "");
        ok = AppendPath(path);
    } while (ok && dosFindNext(&find) == 0);
    dosFindClose(&find);
    return ok;
}

// Expands the patterns of the command line; false after an invalid argument.
bool CollectPaths(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        const char* word = argv[i];
        if (IsSwitchWord(word)) {
            if (word[1] == '\0') break;
            printf("Invalid argument: %s", word);
            return false;
        }
        if (!AddMatches(word)) return false;
    }
    return true;
}

// Reports the step of a rewrite that failed; false.
bool SaveFailed(REPLACE_RESULT result) {
    static const char* const kReplaceErrors[] = {
        nullptr,
        "Error opening MAP file",
        "Error writing MAP file",
        "Error renaming MAP file",
        "Error renaming MAP file",
    };
    ThrowError(kReplaceErrors[result]);
    return false;
}

// Writes the new file as NAME.MAP, keeping the version 4 file as NAME.MA4;
// on failure NAME.MAP stays as it was.
bool SaveMap(const char* path, const uint8_t* buffer, int32_t size) {
    // The backup is named after the file as it stands on disk; T.MA4 is not
    // the backup of t.map. A link is rewritten where it points, and the
    // backup is kept there.
    char backup[kMaxPath], target[PATH_MAX];
    struct stat st;
    if (!dosResolvePath(path, backup, sizeof backup)) {
        ThrowError("Path too long");
        return false;
    }
    if (lstat(backup, &st) == 0 && S_ISLNK(st.st_mode) && realpath(backup, target)) {
        if (strlen(target) >= sizeof backup) {
            ThrowError("Path too long");
            return false;
        }
        strcpy(backup, target);
    }
    ChangeExtension(backup, ".MA4");
    if (lstat(backup, &st) == 0) {
        char message[kMaxPath + 32];
        snprintf(message, sizeof message, "%s already exists", backup);
        ThrowError(message);
        return false;
    }
    printf("=> %s ", path);
    REPLACE_RESULT result;
    if (!FileSaveReplacing(path, buffer, size, ".MA4", &result)) return SaveFailed(result);
    printf("OK.\n");
    return true;
}

bool ConvertMap(const char* found) {
    char path[kMaxPath];
    snprintf(path, sizeof path, "%s", found);
    ChangeExtension(path, ".MAP");
    printf("%s ", path);

    int handle = dosOpen(path, O_RDONLY | O_BINARY);
    if (handle < 0) {
        ThrowError("unable to open MAP file");
        return false;
    }
    long length = dosFileLength(handle);
    std::unique_ptr<uint8_t[]> input(length < 0 ? nullptr : new (std::nothrow) uint8_t[length]);
    bool read = input && dosRead(handle, input.get(), length) == length;
    dosClose(handle);
    if (!read) {
        ThrowError("Error reading map file");
        return false;
    }

    // Whatever follows the records is ignored, so a buffer count that stops
    // at the largest signed 32-bit value loses nothing.
    IOB iob(input.get(), length > INT32_MAX ? INT32_MAX : int32_t(length));
    MAPSIGNATURE signature = {};
    iob.Read(&signature, sizeof signature, __LINE__);
    if (!IsMap4(signature)) {
        printf("not expected format, skipping\n");
        return true;
    }
    if (!ReadMap4(iob)) return false;
    input.reset();

    int32_t size = OutputSize();
    std::unique_ptr<uint8_t[]> output(new (std::nothrow) uint8_t[size]);
    if (!output) {
        ThrowError("Out of memory");
        return false;
    }
    WriteMap5(output.get(), size);
    return SaveMap(path, output.get(), size);
}

void ShowTitle() {
    printf("Torve Map 5 Converter    Native Linux build\n");
}

void PrintUsage() {
    printf("Usage:\n");
    printf("  MAPUP4 map1 map2 (wild cards ok)\n");
}

void ShowHelp() {
    ShowTitle();
    PrintUsage();
    printf(
        "The tile heights come from TILES000.ART, TILES001.ART, ... in the current\n"
        "folder: run it in the game's data folder.\n");
}

}  // namespace

int main(int argc, char** argv) {
    GetOptionsLong(argc, argv, "mapup5", ShowHelp);
    ShowTitle();
    if (argc < 2) {
        PrintUsage();
        printf("\nTECHNICAL INFO:\n  sizeof(XSPRITE)=%d\n  sizeof(XSECTOR)=%d\n  sizeof(XWALL)=%d",
               int(sizeof(XSPRITE)), int(sizeof(XSECTOR)), int(sizeof(XWALL)));
        return 0;
    }
    if (!ReadTileTables() || !CollectPaths(argc, argv)) return 1;
    OpenSaveBatch();
    for (PATHNODE* node = gPathHead; node; node = node->next)
        if (!ConvertMap(node->path)) return 1;
    REPLACE_RESULT result;
    return FileBatchCommit(&result) || SaveFailed(result) ? 0 : 1;
}

// rfftool: packs files into RFF resource archives, lists and unpacks them.

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

#include "pc/dos.h"
#include "pc/terminal.h"
#include "cli.h"
#include "rffwrite.h"
#include "toolkit/getopt.h"
#include "toolkit/misc.h"
#include "toolkit/program.h"
#include "toolkit/resource.h"
#include "toolkit/zheap.h"

enum : int32_t { SW_HELP, SW_VERSION, SW_PRELOAD, SW_PRELOCK, SW_DIR };

// The extra dash in the first two names is what lets --help and --version match, as main makes "-"
// the switch character.
static const SWITCH kSwitches[] = {
    {"-help", SW_HELP, false},     {"-version", SW_VERSION, false}, {"?", SW_HELP, false},
    {"preload", SW_PRELOAD, true}, {"prelock", SW_PRELOCK, true},   {"d", SW_DIR, true},
    {nullptr, 0, false},
};

static const char kUsage[] =
    "Syntax:  RFFTOOL create archive.rff [-preload file] [-prelock file] [file ...]\n"
    "         RFFTOOL list archive.rff\n"
    "         RFFTOOL extract archive.rff [name.ext ...] [-d dir]\n"
    "\n"
    "  create   packs each file under its name and extension in upper case\n"
    "           (at most 8 and 3 characters); a file after -preload is loaded\n"
    "           when the archive is opened, one after -prelock is also locked\n"
    "  list     shows name, type, size, offset and flags of every entry\n"
    "  extract  writes the named entries (all when none is named) as files\n"
    "           into dir (default: the current directory), made when missing;\n"
    "           an entry whose name is not a DOS 8.3 name, that would replace\n"
    "           the archive itself or a file written from another entry, or\n"
    "           whose data lies beyond the archive's end, is skipped (status 1)\n"
    "  --help, -?  shows this text\n"
    "  --version   shows the version\n";

// A command-line word after the command and archive: a file to pack for create, an entry name for
// extract. Extract reads just the text, since main refuses the two flag switches there.
struct ARG {
    const char* text;
    uint32_t flags;  // kDictPreload or kDictPrelock from the switch before it
};

// Drops drive and folder, so an entry's key never depends on where its file lies. The extension
// keeps its dot.
static void SplitName(const char* path, char* name, char* ext) {
    char drive[kMaxPath], dir[kMaxPath];
    dosSplitPath(path, drive, dir, name, ext);
}

// Checks and reads every input into memory before the archive is written, so a bad file name or a
// failed read leaves an existing archive as it was.
static void Create(const char* archive, const std::vector<ARG>& files) {
    if (files.empty()) cliFail("No files to pack\n");
    std::vector<RFF_ENTRY> entries;
    std::vector<RES_ALIAS> keys;
    // Starts with the header and the dictionary for all files, so the 2 GB limit below counts more
    // than the file data.
    int64_t total = int64_t(sizeof(RES_HEADER)) +
                    int64_t(rffDictSize(files.size())) * int64_t(sizeof(DICTNODE_DISK));
    for (const ARG& file : files) {
        char name[kMaxPath], ext[kMaxPath], text[13];
        SplitName(file.text, name, ext);
        if (name[0] == '\0' || strlen(name) > 8)
            cliFail("%s: the name must have 1 to 8 characters\n", file.text);
        // The limit is 4 because the dot counts: ".ART" passes, ".JPEG" does not.
        if (strlen(ext) > 4)
            cliFail("%s: the extension must have at most 3 characters\n", file.text);
        RES_ALIAS key;
        Resource::MakeAlias(&key, name, ext);
        if (!Resource::FileName(key, text)) cliFail("%s: not a plain file name\n", file.text);
        // Keys are compared instead of typed paths, so a/pic.art and b/pic.art collide. Each
        // accepted file adds one key, which keeps keys[i] and files[i] in step for the message.
        for (size_t i = 0; i < keys.size(); i++)
            if (memcmp(&keys[i], &key, sizeof(key)) == 0)
                cliFail("%s and %s are both %s\n", files[i].text, file.text, text);
        keys.push_back(key);

        int h = dosOpen(file.text, O_RDONLY | O_BINARY);
        if (h == -1) cliFail("Cannot open %s\n", file.text);
        long length = dosFileLength(h);
        // A negative length is refused here too, before it could turn into a huge vector size.
        if (length <= 0) cliFail("%s is empty\n", file.text);
        total += length;
        // Tested before the buffer is allocated; it also guarantees that the length fits the
        // int32_t passed to FileRead.
        if (total > INT32_MAX) cliFail("The archive would be larger than 2 GB\n");
        RFF_ENTRY entry{name, ext, std::vector<uint8_t>(size_t(length)), file.flags};
        if (!FileRead(h, entry.data.data(), int32_t(length)))
            cliFail("Error reading %s\n", file.text);
        dosClose(h);
        entries.push_back(std::move(entry));
    }
    std::vector<uint8_t> image = rffBuild(entries);

    if (!FileSaveReplacing(archive, image.data(), int32_t(image.size()))) cliCannotWrite(archive);
    printf("%s: %zu files, %zu bytes\n", archive, entries.size(), image.size());
}

// Opens an archive that must exist, in a heap it fits in.
static void OpenArchive(Resource& res, const char* archive) {
    // This handle serves just to prove that the archive exists and to measure it; Init is given
    // the path, not the handle.
    int h = dosOpen(archive, O_RDONLY | O_BINARY);
    if (h == -1) cliFail("Cannot open %s\n", archive);
    // The length sets the heap size: 1,000,000 bytes give 1,000,000 * 4 + 65,536 = 4,065,536. The
    // product is taken in 64 bits so that it cannot overflow before it is capped at INT32_MAX.
    long length = dosFileLength(h);
    dosClose(h);
    // Room for the widened dictionary and every entry with its block header.
    Resource::heap = new ZHeap(int32_t(std::min<int64_t>(int64_t(length) * 4 + 65536, INT32_MAX)));
    res.Init(archive, nullptr);
}

// Used entries sorted by key.
static std::vector<DICTNODE*> Entries(Resource& res) {
    // Holds pointers into the dictionary of `res`, not copies, so the list is good only while that
    // table stays in place.
    std::vector<DICTNODE*> list;
    for (int32_t i = 0; i < res.DictSize(); i++)
        if (res.Dict()[i].flags & kDictUsed) list.push_back(&res.Dict()[i]);
    // The order is that of the raw key bytes. Entries with equal keys may come in either order, so
    // which of two duplicates Extract writes first is not fixed.
    std::sort(list.begin(), list.end(), [](const DICTNODE* a, const DICTNODE* b) {
        return memcmp(&a->key, &b->key, sizeof(a->key)) < 0;
    });
    return list;
}

// The key as it is shown and extracted; an id key's name is the id in hexadecimal.
static bool EntryName(const DICTNODE& node, RES_ALIAS* key, char* fileName) {
    *key = node.key;
    // Only the caller's copy of the key is changed, not the dictionary. Id 255, for example,
    // becomes 000000FF, which is copied without its terminator.
    if (node.flags & kDictID) {
        char hex[9];
        snprintf(hex, sizeof(hex), "%08X", node.key.id);
        memcpy(key->name, hex, sizeof(key->name));
    }
    return Resource::FileName(*key, fileName);
}

static void List(Resource& res) {
    std::vector<DICTNODE*> list = Entries(res);
    printf("Name      Type        Size      Offset  Flags\n");
    for (const DICTNODE* node : list) {
        static const struct {
            uint32_t flag;
            const char* word;
        } kWords[] = {{kDictPreload, " preload"},
                      {kDictPrelock, " prelock"},
                      {kDictExternal, " external"},
                      {kDictID, " id"}};
        std::string flags;
        for (const auto& w : kWords)
            if (node->flags & w.flag) flags += w.word;
        RES_ALIAS key;
        char fileName[13];
        // The result is ignored so that an entry without a plain file name is still listed.
        EntryName(*node, &key, fileName);
        // The precisions stop printing at the end of the key fields, which need not be terminated.
        // Each flag word begins with a space, so the + 1 turns " preload id" into "preload id".
        termPrintf("%-8.8s  %-4.4s  %10u  %10u  %s\n", key.name, key.type, node->size, node->offset,
                   flags.empty() ? "-" : flags.c_str() + 1);
    }
    // The slot count includes unused dictionary slots, so it can exceed the number of entries.
    printf("%zu entries in %i slots\n", list.size(), res.DictSize());
}

// A DOS 8.3 name: 1 to 8 characters, then nothing or a dot and 1 to 3 characters,
// each a letter, a digit or punctuation DOS allows in names.
static bool IsDosName(const char* fileName) {
    // strchr also finds the terminator, so this would accept '\0'; that is why both loops below
    // test for it first. The cast is needed because isalnum is undefined for negative values.
    // Slash, backslash and colon are not in the set, which keeps a passing name inside the target
    // folder.
    auto allowed = [](char c) {
        return isalnum(static_cast<unsigned char>(c)) || strchr("!#$%&'()-@^_`{}~", c) != nullptr;
    };
    size_t name = 0;
    while (fileName[name] != '\0' && fileName[name] != '.' && allowed(fileName[name])) name++;
    // A name that starts with a dot, such as ".." or ".ART", stops at length 0 and is refused.
    if (name == 0 || name > 8) return false;
    if (fileName[name] == '\0') return true;
    if (fileName[name] != '.') return false;
    const char* ext = fileName + name + 1;
    size_t n = 0;
    while (ext[n] != '\0' && allowed(ext[n])) n++;
    // The extension must end where the loop stopped: "A.B.C" stops at the second dot with n = 1
    // and is refused.
    return n >= 1 && n <= 3 && ext[n] == '\0';
}

// Comparing device and inode recognizes a file through links and other spellings of its path. A
// path that does not exist matches nothing.
static bool SameFile(const struct stat& a, const char* path) {
    struct stat b;
    return stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file written by this run, known by its device and inode.
struct WRITTEN {
    dev_t dev;
    ino_t ino;
    bool operator<(const WRITTEN& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

// Writes the entries through the safe writer; a refused entry (no DOS name, the
// archive itself, data beyond the archive's end, a file this run wrote before:
// duplicate names and names differing only in case) is reported and skipped.
// False when any was refused.
static bool Extract(Resource& res, const char* archive, const std::vector<ARG>& names,
                    const char* dir) {
    std::vector<DICTNODE*> list;
    if (names.empty()) list = Entries(res);
    // All names are looked up before the first file is written, so an unknown one ends the run
    // with nothing extracted. An entry named twice is listed twice, and its second turn is refused
    // as already written.
    for (const ARG& arg : names) {
        char name[kMaxPath], ext[kMaxPath];
        SplitName(arg.text, name, ext);
        RESHANDLE h = res.Lookup(name, ext);
        if (h == nullptr) cliFail("%s not found in %s\n", arg.text, archive);
        list.push_back(h);
    }
    struct stat archiveStat;
    // Taken once, before any output: the loop uses its identity to protect the archive and its
    // size to check entry bounds.
    if (stat(archive, &archiveStat) != 0) cliFail("Cannot open %s\n", archive);
    struct stat dirStat;
    // An existing folder is fine, but a plain file of that name is an error. mkdir makes one level
    // only, so "a/b" fails when "a" is missing.
    if (dir != nullptr && mkdir(dir, 0777) != 0 &&
        (errno != EEXIST || stat(dir, &dirStat) != 0 || !S_ISDIR(dirStat.st_mode)))
        cliFail("Cannot create folder %s\n", dir);

    std::set<WRITTEN> written;
    bool allWritten = true;
    for (DICTNODE* node : list) {
        RES_ALIAS key;
        // The worst case is 12 characters, each shown as a four-character escape such as \x1B,
        // plus the terminator.
        char fileName[13], shown[4 * 12 + 1];
        EntryName(*node, &key, fileName);
        if (!IsDosName(fileName)) {
            // Control characters are shown as escapes, never sent to the terminal.
            char* out = shown;
            for (const char* p = fileName; *p; p++)
                out += isprint(static_cast<unsigned char>(*p))
                           ? sprintf(out, "%c", *p)
                           : sprintf(out, "\\x%02X", static_cast<unsigned char>(*p));
            cliWarn("Entry \"%s\" is not a DOS file name, skipped\n", shown);
            allWritten = false;
            continue;
        }
        std::string path = dir != nullptr ? std::string(dir) + "/" + fileName : fileName;
        char target[kMaxPath];
        // stat needs the host's path, so the checks below and the record of written files use
        // `target`, while the writer gets `path`.
        if (!dosResolvePath(path.c_str(), target, sizeof target))
            cliFail("Cannot write %s\n", path.c_str());
        if (SameFile(archiveStat, target)) {
            cliWarn("%s is the archive being read, skipped\n", target);
            allWritten = false;
            continue;
        }
        struct stat targetStat;
        // Only files from this run are refused; one left by an earlier run is not in the set and
        // gets replaced.
        if (stat(target, &targetStat) == 0 &&
            written.count({targetStat.st_dev, targetStat.st_ino}) != 0) {
            cliWarn("%s was written from another entry, %s skipped\n", target, fileName);
            allWritten = false;
            continue;
        }
        // Added in 64 bits because a 32-bit sum could wrap: offset 0xFFFFFFF0 plus size 0x20 would
        // give 0x10 and pass. The test must come before Load; external entries are exempt from it.
        if (!(node->flags & kDictExternal) &&
            uint64_t(node->offset) + node->size > uint64_t(archiveStat.st_size)) {
            cliWarn("%s lies beyond the end of %s, skipped\n", fileName, archive);
            allWritten = false;
            continue;
        }
        // An entry of size 0 skips Load and is saved with length 0.
        const void* data = node->size != 0 ? res.Load(node) : "";
        // stat runs after the save because a replaced file can have a new inode, and that is the
        // one later entries must be compared with.
        if (!FileSaveReplacing(path.c_str(), data, int32_t(node->size)) ||
            stat(target, &targetStat) != 0)
            cliCannotWrite(path.c_str());
        written.insert({targetStat.st_dev, targetStat.st_ino});
        termPrintf("%s\n", path.c_str());
    }
    return allWritten;
}

int main(int argc, char* argv[]) {
    cliInit("rfftool");
    SwitchChars = "-";  // "/" starts the paths of this system
    GetOptionsInit(argc, argv);
    const char* command = nullptr;
    const char* archive = nullptr;
    const char* dir = nullptr;
    bool flagged = false;
    std::vector<ARG> args;
    for (int32_t r; (r = GetOptions(kSwitches)) != GO_EOF;) {
        switch (r) {
            case SW_HELP:
                fputs(kUsage, stdout);
                return 0;
            case SW_VERSION:
                cliVersion();
                return 0;
            case SW_PRELOAD:
            case SW_PRELOCK:
                // Files after these switches go straight into the list, in command-line order, and
                // never count as the command or the archive.
                args.push_back({OptArgument, r == SW_PRELOAD ? kDictPreload : kDictPrelock});
                flagged = true;
                break;
            case SW_DIR:
                dir = OptArgument;
                break;
            case GO_FULL:
                // The first plain word is the command, the second the archive, and the rest are
                // files or entry names; switches may stand between them.
                if (command == nullptr)
                    command = OptArgument;
                else if (archive == nullptr)
                    archive = OptArgument;
                else
                    args.push_back({OptArgument, 0});
                break;
            // No break follows because cliUsageError is expected to end the program; otherwise
            // control would run on into the default case.
            case GO_MISSING:
                cliUsageError("Missing parameter after %s\n", OptArgument);
            default:
                cliUsageError("Invalid switch %s\n", OptArgument);
        }
    }
    if (command == nullptr) cliUsageError("Missing command\n");
    bool create = strcasecmp(command, "create") == 0;
    bool list = strcasecmp(command, "list") == 0;
    bool extract = strcasecmp(command, "extract") == 0;
    if (!create && !list && !extract) cliUsageError("Unknown command %s\n", command);
    if (archive == nullptr) cliUsageError("Missing archive name\n");
    // These checks wait until all words are read, since a switch may come before the command it
    // belongs to.
    if (flagged && !create) cliUsageError("-preload and -prelock go with create only\n");
    if (dir != nullptr && !extract) cliUsageError("-d goes with extract only\n");
    if (list && !args.empty()) cliUsageError("list takes the archive name only\n");

    // Create needs no open archive, so it finishes before a Resource is set up; list and extract
    // share the one below.
    if (create) {
        Create(archive, args);
        return 0;
    }
    Resource res;
    OpenArchive(res, archive);
    if (list)
        List(res);
    else if (!Extract(res, archive, args, dir))
        return 1;
    return 0;
}

// DOS file services over POSIX, and interrupt 21h.
#include "pc/dos.h"

#include <dirent.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "pc/int386.h"
#include "pc/terminal.h"

// Gives DOS-style file calls on a host whose names are case-sensitive. Typed paths go through
// ResolveHost, which drops the drive, turns backslashes and finds entries written in another case;
// dosReplace, dosExchange, dosLink and dosCreateTemp take host paths as they are. Calls that add,
// remove or rename an entry report it through DirChange once they succeed, which keeps the cached
// folder listing true. Files opened for reading are noted as inputs, after any queued save of them
// is put in place. Searches collect their matches at the start and hand them out one by one.
static bool IsSep(char c) {
    return c == '\\' || c == '/';
}

// A leading drive "X:" is accepted and has no meaning on the host.
static const char* SkipDrive(const char* path) {
    char c = dosFold(path[0]);
    return (c >= 'A' && c <= 'Z' && path[1] == ':') ? path + 2 : path;
}

// Looks at the entry itself, so a symbolic link that leads nowhere counts as existing.
static bool EntryExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A path that exists as typed is returned unchanged. Otherwise each component is looked up in
// turn, ignoring case: with Data/map.dat on disk, "data\MAP.DAT" first becomes "Data", then
// "Data/map.dat". Once a component has no match, it and the rest stay as typed, so a new file gets
// the spelling the caller gave while its folder is still found.
std::string ResolveHost(const char* typed, struct stat* typedStatus) {
    std::string path = SkipDrive(typed);
    std::replace(path.begin(), path.end(), '\\', '/');
    struct stat st;
    bool exists = !path.empty() && lstat(path.c_str(), &st) == 0;
    // All zero when the typed path has no entry; HostStatus takes a zero st_mode as "not looked up
    // yet".
    if (typedStatus) {
        *typedStatus = {};
        if (exists) *typedStatus = st;
    }
    if (path.empty() || exists) return path;

    std::string out;
    bool found = true;    // every component so far exists
    bool asTyped = true;  // and `out` is the path as typed so far
    size_t i = 0;
    while (i < path.size()) {
        if (path[i] == '/') {
            out += '/';
            i++;
            continue;
        }
        size_t end = std::min(path.find('/', i), path.size());
        std::string part = path.substr(i, end - i);
        i = end;
        // The whole path as typed is known not to exist.
        bool missing = asTyped && i == path.size();
        // Only the last component of a path still as typed can skip the check on disk, since the
        // lstat above has already failed for it.
        if (found && part != "." && part != ".." && (missing || !EntryExists(out + part))) {
            std::string match = dirFindFolded(out, part);
            if (match.empty()) {
                found = false;  // it and what follows stay as typed
            } else {
                // `out` has left the typed spelling, so the failed lstat says nothing about the
                // components that follow.
                asTyped = false;
                part = match;
            }
        }
        out += part;
    }
    return out;
}

// The status of the entry `host` stands for (links followed), from what
// ResolveHost found when it could; false when there is none.
static bool HostStatus(const std::string& host, struct stat* st) {
    // A zero st_mode does not mean a missing file: the entry may have been found in another case,
    // and then stat below looks at it.
    if (st->st_mode != 0 && !S_ISLNK(st->st_mode)) return true;  // no link to follow
    return stat(host.c_str(), st) == 0;
}

// `outSize` includes the terminating zero, so a path of 8 characters needs 9. A path that does not
// exist still succeeds; its `status` is all zero.
bool dosResolvePath(const char* typed, char* out, size_t outSize, struct stat* status) {
    struct stat st;
    std::string host = ResolveHost(typed, &st);
    if (host.size() >= outSize) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(out, host.c_str(), host.size() + 1);
    if (status) {
        if (!HostStatus(host, &st)) st = {};
        *status = st;
    }
    return true;
}

static int OpenHost(const std::string& host, int flags, int mode) {
    int h;
    do h = open(host.c_str(), flags, mode_t(mode));
    while (h < 0 && errno == EINTR);
    return h;
}

int dosOpen(const char* path, int flags, int mode) {
    std::string host = ResolveHost(path);
    if (!(flags & O_CREAT)) {
        int h = OpenHost(host, flags, mode);
        // Only opens that can read make the file an input; write-only ones return here.
        if (h < 0 || (flags & O_ACCMODE) == O_WRONLY) return h;
        std::pair<dev_t, ino_t> inode{};
        dosNoteInput(h, host, &inode);
        if (!writerBeforeRead(inode)) return h;
        // The file was waiting to be replaced, and now is: read the new one.
        close(h);
        h = OpenHost(host, flags, mode);
        if (h >= 0) dosNoteInput(h, host);
        return h;
    }
    // With O_CREAT the file is not noted as an input. The name is reported as added even if it was
    // there before, which changes nothing, as the listing keeps names in a set.
    DirChange change(host);
    int h = OpenHost(host, flags, mode);
    if (h >= 0) change.Done(true);
    return h;
}

int dosClose(int handle) {
    return close(handle);
}

// Can return fewer bytes than asked for; 0 is the end of the file and -1 an error.
long dosRead(int handle, void* buffer, size_t size) {
    ssize_t n;
    do n = read(handle, buffer, size);
    while (n < 0 && errno == EINTR);
    return long(n);
}

// Goes on after short writes until all bytes are out. If an error comes after 60 of 100 bytes, the
// result is 60; -1 means that nothing was written.
long dosWrite(int handle, const void* buffer, size_t size) {
    const char* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(handle, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done > 0 ? long(done) : -1;
        done += size_t(n);
    }
    return long(done);
}

long dosSeek(int handle, long offset, int whence) {
    return long(lseek(handle, off_t(offset), whence));
}

// Asks for the status instead of seeking, so the file position does not move.
long dosFileLength(int handle) {
    struct stat st;
    return fstat(handle, &st) == 0 ? long(st.st_size) : -1;
}

// Like DOS, a rename never replaces an existing file.
static int RenameNoReplace(const std::string& a, const std::string& b) {
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two errors mean that the flag is not supported; others, such as an existing
    // target, are the real answer.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // The file system cannot refuse by itself.
    if (EntryExists(b)) {
        errno = EEXIST;
        return -1;
    }
    return rename(a.c_str(), b.c_str());
}

// As `to` is resolved too, a target that exists in another case is found and the rename refused.
int dosRename(const char* from, const char* to) {
    std::string a = ResolveHost(from), b = ResolveHost(to);
    DirChange change(a, b);
    int r = RenameNoReplace(a, b);
    if (r == 0) change.Moved();
    return r;
}

// Unlike dosRename, this replaces an existing `to`. Both paths are used exactly as given.
int dosReplace(const char* from, const char* to) {
    DirChange change(from, to);
    int r = rename(from, to);
    if (r == 0) change.Moved();
    return r;
}

// Swaps two existing entries in one step, so neither name is ever free.
int dosExchange(const char* a, const char* b) {
    DirChange change(a, b);
    int r = renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);
    if (r == 0) change.Done(true);  // both names stay
    return r;
}

// Gives the file a second name; it fails if `to` exists. Only `to` is new to the listing.
int dosLink(const char* from, const char* to) {
    DirChange change(to);
    int r = link(from, to);
    if (r == 0) change.Done(true);
    return r;
}

int dosRemove(const char* path) {
    std::string host = ResolveHost(path);
    DirChange change(host);
    int r = unlink(host.c_str());
    if (r == 0) change.Done(false);
    return r;
}

// Links are followed, so one that leads nowhere does not exist here, unlike in EntryExists.
bool dosExists(const char* path) {
    struct stat st;
    std::string host = ResolveHost(path, &st);
    return HostStatus(host, &st);
}

// Base 1-8 characters, at most one dot, extension 0-3, no leading dot.
static bool IsName83(const char* name) {
    // "README" and "A.TXT" pass; "archive.tar.gz", "page.html" and the folder entries "." and ".."
    // do not.
    const char* dot = std::strchr(name, '.');
    size_t base = dot ? size_t(dot - name) : std::strlen(name);
    if (base < 1 || base > 8) return false;
    return !dot || (!std::strchr(dot + 1, '.') && std::strlen(dot + 1) <= 3);
}

// The 11-character form: name padded to 8, extension to 3, folded to upper
// case; in a pattern "*" fills the rest of its field with "?".
static void Pad83(const char* s, bool pattern, char out[11]) {
    std::memset(out, ' ', 11);
    int limit = 8, i = 0;
    for (; *s; s++) {
        if (*s == '.') {
            // A second dot ends the conversion; characters beyond a field's width are dropped.
            if (limit == 11) break;
            i = 8;
            limit = 11;
        } else if (pattern && *s == '*') {
            while (i < limit) out[i++] = '?';
        } else if (i < limit) {
            out[i++] = dosFold(*s);
        }
    }
}

bool dosMatch83(const char* pattern, const char* name) {
    if (!IsName83(name)) return false;
    char p[11], n[11];
    Pad83(pattern, true, p);
    Pad83(name, false, n);
    // A "?" also matches the padding. "*.*" becomes eleven "?" and so finds names without an
    // extension, while "A*" leaves the extension blank and finds ABC but not ABC.TXT.
    for (int i = 0; i < 11; i++)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
}

namespace {
// The results of one search, owned through DOS_FIND::state until dosFindClose or the end of the
// matches.
struct FindState {
    std::vector<DOS_FIND> matches;
    size_t next = 0;
};
}  // namespace

enum : unsigned { kDosFileNotFound = 2, kDosPathNotFound = 3, kDosNoMoreFiles = 18 };

// What is neither a folder nor a regular file counts as a system entry. Only the owner's write
// permission decides read-only.
static uint8_t Attributes(const struct stat& st) {
    uint8_t a = S_ISDIR(st.st_mode) ? _A_SUBDIR : S_ISREG(st.st_mode) ? _A_ARCH : _A_SYSTEM;
    if (!(st.st_mode & S_IWUSR)) a |= _A_RDONLY;
    return a;
}

// Collects and sorts all matches first, then returns the first through dosFindNext. Files made or
// deleted during the search therefore do not change its results. When it fails, `find` holds no
// state and nothing needs closing.
unsigned dosFindFirst(const char* pattern, unsigned attrib, DOS_FIND* find) {
    find->state = nullptr;
    const char* path = SkipDrive(pattern);
    const char* namePart = path;
    for (const char* q = path; *q; q++)
        if (IsSep(*q)) namePart = q + 1;
    std::string dir(path, size_t(namePart - path));
    std::string hostDir = dir.empty() ? "." : ResolveHost(dir.c_str());
    // Hidden, system and directory entries only when asked for.
    const unsigned excluded = (_A_HIDDEN | _A_SYSTEM | _A_SUBDIR) & ~attrib;
    auto* state = new FindState;
    // An entry `name` whose status is found at `where` in folder `dirHandle`.
    auto consider = [&](const char* name, int dirHandle, const char* where) {
        // With flags 0 links are followed: a link to a folder is listed as a folder, and one that
        // leads nowhere is left out.
        struct stat st;
        if (!dosMatch83(namePart, name) || fstatat(dirHandle, where, &st, 0) != 0) return;
        DOS_FIND f{};
        f.attrib = Attributes(st);
        if (f.attrib & excluded) return;
        std::strcpy(f.name, name);  // an 8.3 name fits
        // The size field has 32 bits, so a file of 5 GB reports 4294967295.
        f.size = S_ISREG(st.st_mode) ? uint32_t(std::min<off_t>(st.st_size, UINT32_MAX)) : 0;
        state->matches.push_back(f);
    };
    // A name without wildcards that exists as typed finds that entry alone.
    std::string typed = hostDir + "/" + namePart;
    // `consider` still applies the 8.3 rule and the attributes here. A plain name that exists only
    // in another case takes the folder scan below.
    if (!std::strpbrk(namePart, "*?") && EntryExists(typed)) {
        consider(namePart, AT_FDCWD, typed.c_str());
    } else {
        DIR* d = opendir(hostDir.c_str());
        if (!d) {
            delete state;
            return kDosPathNotFound;
        }
        while (const dirent* e = readdir(d)) consider(e->d_name, dirfd(d), e->d_name);
        closedir(d);
    }
    if (state->matches.empty()) {
        delete state;
        return kDosFileNotFound;
    }
    // readdir gives no fixed order. Names that differ only in case are ordered by strcmp, so the
    // result is the same on each run.
    std::sort(state->matches.begin(), state->matches.end(),
              [](const DOS_FIND& a, const DOS_FIND& b) {
                  int c = strcasecmp(a.name, b.name);
                  return c != 0 ? c < 0 : std::strcmp(a.name, b.name) < 0;
              });
    find->state = state;
    return dosFindNext(find);
}

// Running out of matches frees the state, so a search followed to its end needs no dosFindClose,
// and further calls keep returning 18.
unsigned dosFindNext(DOS_FIND* find) {
    auto* state = static_cast<FindState*>(find->state);
    if (!state) return kDosNoMoreFiles;
    if (state->next == state->matches.size()) {
        dosFindClose(find);
        return kDosNoMoreFiles;
    }
    *find = state->matches[state->next++];
    // The copied match carries a null state, so the pointer has to be put back.
    find->state = state;
    return 0;
}

// May be called again, or after the search has ended, as the state is then null.
void dosFindClose(DOS_FIND* find) {
    delete static_cast<FindState*>(find->state);
    find->state = nullptr;
}

// Each buffer that is not null must hold kMaxPath bytes; a longer part is cut to fit with its
// terminator.
static void CopyPart(char* out, const char* from, size_t length) {
    if (!out) return;
    length = std::min(length, size_t(kMaxPath - 1));
    std::memcpy(out, from, length);
    out[length] = '\0';
}

// The parts keep their separators: "C:\GAME\A.B.TXT" gives "C:", "\GAME\", "A.B" and ".TXT". Null
// buffers are skipped.
void dosSplitPath(const char* path, char* drive, char* dir, char* name, char* ext) {
    const std::string copy = path;  // a part buffer may be the path itself
    const char* p = copy.c_str();
    const char* rest = SkipDrive(p);
    const char* base = rest;
    for (const char* q = rest; *q; q++)
        if (IsSep(*q)) base = q + 1;
    const char* dot = std::strrchr(base, '.');
    // Without a dot the extension starts at the terminator and comes out empty.
    if (!dot) dot = base + std::strlen(base);
    CopyPart(drive, p, size_t(rest - p));
    CopyPart(dir, rest, size_t(base - rest));
    CopyPart(name, base, size_t(dot - base));
    CopyPart(ext, dot, std::strlen(dot));
}

// An extension that differs only in case is kept as it stands: asking for ".bak" on "A.BAK" leaves
// the path alone. `path` needs room for kMaxPath bytes.
void dosChangeExtension(char* path, const char* ext) {
    char drive[kMaxPath], dir[kMaxPath], name[kMaxPath], oldExt[kMaxPath];
    dosSplitPath(path, drive, dir, name, oldExt);
    dosMakePath(path, drive, dir, name, strcasecmp(oldExt, ext) == 0 ? oldExt : ext);
}

// Adds the separators that are missing: "C", "GAME", "A" and "TXT" give "C:GAME\A.TXT". Only the
// first character of `drive` is used, so "C:" works as well.
void dosMakePath(char* path, const char* drive, const char* dir, const char* name,
                 const char* ext) {
    // Built apart from `path`, so that a part may lie in the output buffer.
    std::string s;
    if (drive && *drive) {
        s += drive[0];
        s += ':';
    }
    if (dir && *dir) {
        s += dir;
        if (!IsSep(s.back())) s += '\\';
    }
    if (name) s += name;
    if (ext && *ext) {
        if (*ext != '.') s += '.';
        s += ext;
    }
    CopyPart(path, s.c_str(), s.size());
}

// For "out/A.DAT" the pattern is "out/.A.DAT.XXXXXX.tmp". Being in the target's folder, the file
// can later take its name by a rename. `path` is set only on success.
int dosCreateTemp(const char* target, std::string& path) {
    const std::string name = dosBaseName(target);
    std::string temp = std::string(target, std::strlen(target) - name.size()) + "." + name;
    temp += ".XXXXXX.tmp";
    DirChange change(temp);
    int h;
    // The 4 is the length of ".tmp", which mkstemps leaves alone. It writes the chosen name into
    // `temp`, so the listing learns the name only afterwards.
    do h = mkstemps(temp.data(), 4);
    while (h < 0 && errno == EINTR);
    if (h >= 0) {
        path = temp;
        change.Done(true, temp);
    }
    return h;
}

// Raises the limit on open files to `count` but never lowers it, and returns the limit now in
// force. With a soft limit of 1024 and a hard limit of 4096, asking for 8000 gives 4096. A count
// of 0 only asks.
int dosSetMaxHandles(int count) {
    rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return -1;
    if (count > 0 && rl.rlim_cur < rlim_t(count)) {
        rlimit want = rl;
        want.rlim_cur =
            rl.rlim_max == RLIM_INFINITY ? rlim_t(count) : std::min(rlim_t(count), rl.rlim_max);
        if (setrlimit(RLIMIT_NOFILE, &want) == 0) rl = want;
    }
    return rl.rlim_cur == RLIM_INFINITY ? INT_MAX : int(std::min<rlim_t>(rl.rlim_cur, INT_MAX));
}

// Functions other than 06h leave the registers as they are.
void dosService(REGS& regs) {
    switch (regs.h.ah) {
        case 0x06:  // direct console I/O: DL out, or DL = FFh asks for a key
            if (regs.h.dl == 0xFF) {
                regs.h.al = 0;  // no key waiting at the console
            } else {
                termWrite(reinterpret_cast<const char*>(&regs.h.dl), 1);
                regs.h.al = regs.h.dl;
            }
            break;
        default:
            break;
    }
}

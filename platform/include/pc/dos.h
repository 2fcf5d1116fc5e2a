// DOS file services of the virtual PC over POSIX.
//
// Paths may use "\" or "/". A name that exists exactly as typed is that file.
// A path that does not exist as typed is resolved one component at a time
// without regard to case (DOS-era data is upper case, Linux names often are
// not); a new file is created under the name as typed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>

inline constexpr int kMaxPath = 144;  // longest DOS path, terminator included

#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef O_TEXT
#define O_TEXT 0
#endif

// File attributes of the directory search.
enum : uint8_t {
    _A_NORMAL = 0x00,
    _A_RDONLY = 0x01,
    _A_HIDDEN = 0x02,
    _A_SYSTEM = 0x04,
    _A_SUBDIR = 0x10,
    _A_ARCH = 0x20,
};

int dosOpen(const char* path, int flags, int mode = 0644);  // -1 on failure, errno set
int dosClose(int handle);
long dosRead(int handle, void* buffer, size_t size);
long dosWrite(int handle, const void* buffer, size_t size);
long dosSeek(int handle, long offset, int whence);
long dosFileLength(int handle);                   // -1 on failure
int dosRename(const char* from, const char* to);  // never replaces a file (EEXIST), as DOS
// Renames host path `from` (as dosResolvePath or dosCreateTemp give it) to
// host path `to`, replacing a file there; both names are taken as they stand.
int dosReplace(const char* from, const char* to);
// Swaps the names of host paths `a` and `b` in one step; EINVAL where the
// file system cannot.
int dosExchange(const char* a, const char* b);
// Gives host path `from` the further name `to` (a hard link).
int dosLink(const char* from, const char* to);
int dosRemove(const char* path);
bool dosExists(const char* path);

// Rewrites a typed path into the host path it stands for (see above).
// `out` holds kMaxPath or more characters; false when it does not fit.
// `status`, when given, gets the status of the file (links followed), with
// mode 0 when there is none.
bool dosResolvePath(const char* typed, char* out, size_t outSize, struct stat* status = nullptr);

// Directory search: the pattern's name part uses 8.3 wildcards ("*.*" every
// name, "*" only names without an extension, "?" one character or padding).
// Matches come in name order; names that are not 8.3 names are never seen. A
// name without wildcards that exists as typed matches that entry only.
struct DOS_FIND {
    char name[13];   // the name as it stands in the directory
    uint8_t attrib;  // _A_* bits
    uint32_t size;   // bytes
    void* state;     // search in progress
};
// 0 when a match was found (filled into `find`), else the DOS error: 2 no
// match, 3 no such folder, 18 no more. A search that ran out has freed its
// state; dosFindClose ends one early. Entries that are neither files nor
// folders count as system entries.
unsigned dosFindFirst(const char* pattern, unsigned attrib, DOS_FIND* find);
unsigned dosFindNext(DOS_FIND* find);
void dosFindClose(DOS_FIND* find);

// Does `name` (a plain file name) match the 8.3 pattern? Both are folded to upper case.
bool dosMatch83(const char* pattern, const char* name);

// Path splitting: every part buffer holds kMaxPath characters; longer parts
// and paths are cut to kMaxPath - 1, and a part may be left out (null).
// drive "C:", dir "SUB\" (with its separator), name "FILE", ext ".EXT" (with its dot).
void dosSplitPath(const char* path, char* drive, char* dir, char* name, char* ext);
void dosMakePath(char* path, const char* drive, const char* dir, const char* name, const char* ext);

// Replaces the extension of `path` by `ext` (or adds it); an extension that
// differs from `ext` only in case is kept.
void dosChangeExtension(char* path, const char* ext);

// Creates a unique temporary file beside host path `target`, named after it
// and hidden from the directory search: ".NAME.EXT.XXXXXX.tmp". Opened for
// reading and writing; its host path goes to `path`. Returns the handle, or -1.
int dosCreateTemp(const char* target, std::string& path);

// Asks for at least `count` open files (raising the soft limit up to the hard
// one); returns how many are granted.
int dosSetMaxHandles(int count);

// Preloaded into a program under test, makes its file operations fail as
// TORVE_FAULT says, a list separated by commas of:
//   write:N  writes to regular files give N bytes in all: the write that
//            reaches N is cut short, every later one finds no space (ENOSPC)
//   close    closing a regular file open for writing fails (EIO), as on a
//            full or failing disk; the handle is closed all the same
//   rename   renames fail (EIO); rename:N fails the Nth rename only
//   noexchange  names cannot be swapped (EINVAL), as on some file systems;
//            such a refusal is not counted as a rename
//   create   no file can be created (EACCES), as in a read-only folder
//   nolink   hard links are refused (EPERM), as on some file systems
//   die:N    the Nth change of names (rename, exchange, link, unlink) ends
//            the program before it happens, as a crash or power loss would
//   syncfs   syncing a whole file system fails (EIO)
//   fsync:N  the Nth sync of a regular file fails (EIO)
//   term:N   the program gets SIGTERM as it makes its Nth temporary file,
//            as from a kill or Ctrl+C in the middle of a run
//   stat     nothing fails; each file-status call (stat, lstat, fstat,
//            fstatat, statx) gets a line "stat" in the log
// TORVE_FAULT_LOG names a file that gets a line for each sync and change of
// names: "fsync file", "fsync folder", "syncfs", "rename", "exchange", "link",
// "unlink".
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static long gWriteBudget = -1;  // bytes left to write; -1 without limit
static int gFailClose, gFailCreate, gNoExchange, gNoLink, gFailSyncfs, gCountStat;
static long gFailFsync;   // 0: none; else the number of the file sync that fails
static long gDieAt;       // 0: never
static long gFailRename;  // 0: none; -1: every rename; else the number of the one that fails
static long gTermAt;      // 0: never

__attribute__((constructor)) static void ReadFaults(void) {
    const char* list = getenv("TORVE_FAULT");
    for (const char* p = list; p && *p;) {
        size_t n = strcspn(p, ",");
        if (strncmp(p, "write:", 6) == 0) gWriteBudget = strtol(p + 6, NULL, 10);
        if (n == 5 && strncmp(p, "close", 5) == 0) gFailClose = 1;
        if (n == 6 && strncmp(p, "rename", 6) == 0) gFailRename = -1;
        if (strncmp(p, "rename:", 7) == 0) gFailRename = strtol(p + 7, NULL, 10);
        if (n == 10 && strncmp(p, "noexchange", 10) == 0) gNoExchange = 1;
        if (n == 6 && strncmp(p, "create", 6) == 0) gFailCreate = 1;
        if (n == 6 && strncmp(p, "nolink", 6) == 0) gNoLink = 1;
        if (strncmp(p, "die:", 4) == 0) gDieAt = strtol(p + 4, NULL, 10);
        if (strncmp(p, "term:", 5) == 0) gTermAt = strtol(p + 5, NULL, 10);
        if (n == 6 && strncmp(p, "syncfs", 6) == 0) gFailSyncfs = 1;
        if (n == 4 && strncmp(p, "stat", 4) == 0) gCountStat = 1;
        if (strncmp(p, "fsync:", 6) == 0) gFailFsync = strtol(p + 6, NULL, 10);
        p += n + (p[n] == ',');
    }
}

static void* Next(const char* name) {
    return dlsym(RTLD_NEXT, name);
}

static int IsRegular(int fd) {
    static int (*real)(int, struct stat*);
    if (!real) real = (int (*)(int, struct stat*))Next("fstat");
    struct stat st;
    return real(fd, &st) == 0 && S_ISREG(st.st_mode);
}

static int Fail(int error) {
    errno = error;
    return -1;
}

ssize_t write(int fd, const void* buffer, size_t size) {
    static ssize_t (*real)(int, const void*, size_t);
    if (!real) real = (ssize_t(*)(int, const void*, size_t))Next("write");
    if (gWriteBudget < 0 || !IsRegular(fd)) return real(fd, buffer, size);
    if (gWriteBudget == 0) return Fail(ENOSPC);
    if (size > (size_t)gWriteBudget) size = (size_t)gWriteBudget;
    ssize_t n = real(fd, buffer, size);
    if (n > 0) gWriteBudget -= n;
    return n;
}

int close(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))Next("close");
    int written = gFailClose && IsRegular(fd) && (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY;
    int r = real(fd);
    return r == 0 && written ? Fail(EIO) : r;
}

// Adds a line to the log, if there is one.
static void Note(const char* what) {
    static int log = -2;
    if (log == -2) {
        const char* path = getenv("TORVE_FAULT_LOG");
        int (*realOpen)(const char*, int, ...) = (int (*)(const char*, int, ...))Next("open");
        log = path ? realOpen(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    if (log < 0) return;
    static ssize_t (*real)(int, const void*, size_t);
    if (!real) real = (ssize_t(*)(int, const void*, size_t))Next("write");
    char line[32];
    int n = snprintf(line, sizeof line, "%s\n", what);
    if (real(log, line, (size_t)n) != n) _exit(99);
}

// A change of names about to happen: logged, or the end of the program.
static void NameChange(const char* what) {
    static long count;
    if (gDieAt != 0 && ++count == gDieAt) _exit(137);
    Note(what);
}

int fsync(int fd) {
    static int (*real)(int);
    static long files;
    if (!real) real = (int (*)(int))Next("fsync");
    int regular = IsRegular(fd);
    Note(regular ? "fsync file" : "fsync folder");
    if (regular && ++files == gFailFsync) return Fail(EIO);
    return real(fd);
}

// The real function `fn` of the next library, unless `flag` makes it fail.
#define FAIL_OR_CALL(flag, error, fn, ...)            \
    do {                                              \
        static __typeof__(&fn) real;                  \
        if (flag) return Fail(error);                 \
        if (!real) real = (__typeof__(&fn))Next(#fn); \
        return real(__VA_ARGS__);                     \
    } while (0)

// Counts the renames; true when this one is to fail.
static int RenameFails(void) {
    static long count;
    return gFailRename == -1 || ++count == gFailRename;
}

int syncfs(int fd) {
    Note("syncfs");
    FAIL_OR_CALL(gFailSyncfs, EIO, syncfs, fd);
}

int rename(const char* from, const char* to) {
    NameChange("rename");
    FAIL_OR_CALL(RenameFails(), EIO, rename, from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    NameChange("rename");
    FAIL_OR_CALL(RenameFails(), EIO, renameat, fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    if (gNoExchange && (flags & RENAME_EXCHANGE)) return Fail(EINVAL);
    NameChange(flags & RENAME_EXCHANGE ? "exchange" : "rename");
    FAIL_OR_CALL(RenameFails(), EIO, renameat2, fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
    if (!gNoLink) NameChange("link");
    FAIL_OR_CALL(gNoLink, EPERM, link, from, to);
}

int unlink(const char* path) {
    NameChange("unlink");
    FAIL_OR_CALL(0, 0, unlink, path);
}

// A temporary file about to be made: counted, or the moment of a SIGTERM.
static void TempMade(void) {
    static long count;
    if (gTermAt != 0 && ++count == gTermAt) raise(SIGTERM);
}

int mkstemps(char* name, int suffixLength) {
    TempMade();
    FAIL_OR_CALL(gFailCreate, EACCES, mkstemps, name, suffixLength);
}

int mkstemp(char* name) {
    TempMade();
    FAIL_OR_CALL(gFailCreate, EACCES, mkstemp, name);
}

static int Open(const char* name, const char* path, int flags, va_list args) {
    mode_t mode = (flags & O_CREAT) ? (mode_t)va_arg(args, int) : 0;
    if (gFailCreate && (flags & O_CREAT)) return Fail(EACCES);
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))Next(name);
    return real(path, flags, mode);
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int r = Open("open", path, flags, args);
    va_end(args);
    return r;
}

// A file-status call of the program, counted.
#define COUNT_AND_CALL(fn, ...)                       \
    do {                                              \
        static __typeof__(&fn) real;                  \
        if (!real) real = (__typeof__(&fn))Next(#fn); \
        if (gCountStat) Note("stat");                 \
        return real(__VA_ARGS__);                     \
    } while (0)

int stat(const char* path, struct stat* st) {
    COUNT_AND_CALL(stat, path, st);
}

int lstat(const char* path, struct stat* st) {
    COUNT_AND_CALL(lstat, path, st);
}

int fstat(int fd, struct stat* st) {
    COUNT_AND_CALL(fstat, fd, st);
}

int fstatat(int dir, const char* path, struct stat* st, int flags) {
    COUNT_AND_CALL(fstatat, dir, path, st, flags);
}

int statx(int dir, const char* path, int flags, unsigned mask, struct statx* st) {
    COUNT_AND_CALL(statx, dir, path, flags, mask, st);
}

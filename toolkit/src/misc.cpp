/*
 * Loads, saves and replaces whole files, edits the extensions of paths and reports DPMI memory.
 * FileReplace writes the new contents to a temporary file first, and only when that has succeeded
 * does PutInPlace give it the target's name, so a failed write leaves the old file alone. The
 * clean-up after a failure keeps errno, so that the caller can still see the cause.
 */
#include "toolkit/misc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/dos.h"
#include "pc/dpmi.h"
#include "pc/int386.h"
#include "toolkit/debug4g.h"
#include "toolkit/error.h"

static const char THIS_FILE[] = "src\\misc";

bool FileRead(int handle, void* buffer, int32_t size) {
    // A short read is a failure: asking for 16 bytes of a 10-byte file gives false, though part of
    // the buffer may be filled.
    return dosRead(handle, buffer, size_t(size)) == size;
}

bool FileWrite(int handle, const void* buffer, int32_t size) {
    return dosWrite(handle, buffer, size_t(size)) == size;
}

// The file needs at least size bytes; if it is longer, the rest is left unread.
bool FileLoad(const char* name, void* buffer, int32_t size) {
    dassert(buffer != NULL);
    int h = dosOpen(name, O_RDONLY | O_BINARY);
    if (h == -1) return false;
    bool ok = FileRead(h, buffer, size);
    dosClose(h);
    return ok;
}

bool FileSave(const char* name, const void* buffer, int32_t size) {
    dassert(buffer != NULL);
    // Opening cuts the old contents off, so they are lost even if the write then fails.
    // FileReplace is for files that must survive that.
    int h = dosOpen(name, O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0644);
    if (h == -1) return false;
    bool ok = FileWrite(h, buffer, size);
    dosClose(h);
    return ok;
}

// The mode open gives a new file.
static mode_t NewFileMode() {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives the
    // mode 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Gives the written temporary file the name `target`. With `backup`, the old
// file becomes the backup (an older one is replaced); if it cannot, the old
// file keeps its name.
static REPLACE_RESULT PutInPlace(const char* temp, const char* target, const char* backup) {
    if (!backup) return dosReplace(temp, target) == 0 ? RR_OK : RR_RENAME;
    // With one name for both, the old file would be moved onto itself and then overwritten,
    // leaving no backup.
    if (strcmp(backup, target) == 0) {
        errno = EINVAL;
        return RR_BACKUP;
    }
    // The two files swap names in one step, so that the name never goes
    // missing; then the old file, under the temporary name, becomes the backup.
    int saved;
    if (dosExchange(temp, target) == 0) {
        if (dosReplace(temp, backup) == 0) return RR_OK;
        // The swap back may change errno, and the caller needs the cause of the first failure.
        saved = errno;
        dosExchange(temp, target);
        errno = saved;
        return RR_BACKUP;
    }
    // These two errors are taken to mean that swapping is not supported here. After any other one
    // the old file still has its name, and the call gives up.
    if (errno != EINVAL && errno != ENOSYS) return RR_RENAME;
    // Where names cannot be swapped, the old file moves first and comes back.
    if (dosReplace(target, backup) != 0) return RR_BACKUP;
    if (dosReplace(temp, target) == 0) return RR_OK;
    saved = errno;
    // The old file has already moved, so it gets its name back when the new one cannot take it.
    dosReplace(backup, target);
    errno = saved;
    return RR_RENAME;
}

REPLACE_RESULT FileReplace(const char* name, const void* buffer, int32_t size,
                           const char* backupExt) {
    dassert(buffer != NULL);
    char drive[kMaxPath], dir[kMaxPath], folder[kMaxPath];
    char temp[kMaxPath], target[kMaxPath], backup[kMaxPath];
    struct stat old;
    if (!dosResolvePath(name, target, sizeof target, &old)) return RR_CREATE;
    // A mode of 0 stands for a target that does not exist yet.
    bool exists = old.st_mode != 0;
    dosSplitPath(name, drive, dir, nullptr, nullptr);
    dosMakePath(folder, drive, dir, "", "");
    int h = dosCreateTemp(folder, temp);
    if (h == -1) return RR_CREATE;
    // A replaced file keeps its permission bits, and a new one gets those an ordinary create would
    // give.
    mode_t mode = exists ? old.st_mode & 07777 : NewFileMode();
    REPLACE_RESULT result = fchmod(h, mode) != 0 ? RR_CREATE : RR_OK;
    if (result == RR_OK && !FileWrite(h, buffer, size)) result = RR_WRITE;
    // Some write errors show up only at close, so its result counts before the file is put in
    // place. An earlier failure is not overwritten.
    if (dosClose(h) != 0 && result == RR_OK) result = RR_WRITE;
    const char* keep = nullptr;
    // Without an old file there is nothing to back up.
    if (backupExt && exists) {
        snprintf(backup, sizeof backup, "%s", target);
        ChangeExtension(backup, backupExt);
        keep = backup;
    }
    if (result == RR_OK) result = PutInPlace(temp, target, keep);
    if (result != RR_OK) {
        int saved = errno;
        dosRemove(temp);
        errno = saved;
    }
    return result;
}

bool FileSaveReplacing(const char* name, const void* buffer, int32_t size,
                       const char* backupExt) {
    return FileReplace(name, buffer, size, backupExt) == RR_OK;
}

// The extension `ext`, unless `path` has it already in another case.
static const char* NewExtension(const char* oldExt, const char* ext) {
    return strcasecmp(oldExt, ext) == 0 ? oldExt : ext;
}

void AddExtension(char* path, const char* ext) {
    char drive[kMaxPath], dir[kMaxPath], name[kMaxPath], oldExt[kMaxPath];
    dosSplitPath(path, drive, dir, name, oldExt);
    // An extension that is already there wins, so "a.map" stays as it is whatever ext says.
    dosMakePath(path, drive, dir, name, oldExt[0] ? oldExt : ext);
}

void ChangeExtension(char* path, const char* ext) {
    char drive[kMaxPath], dir[kMaxPath], name[kMaxPath], oldExt[kMaxPath];
    dosSplitPath(path, drive, dir, name, oldExt);
    dosMakePath(path, drive, dir, name, NewExtension(oldExt, ext));
}

uint32_t dpmiDetermineMaxRealAlloc() {
    DPMI_MEMINFO info{};
    REGS regs{};
    regs.x.eax = 0x0500;
    // Function 0x0500 of interrupt 0x31 has the DPMI host fill info with its free memory figures.
    int386x(0x31, &regs, &regs, &info);
    dprintf("DPMI Memory report:\n");
    dprintf("  Largest Block Avail:\t%i\n", int(info.LargestBlockAvail));
    dprintf("  Max Unlocked Pages:\t%i\n", int(info.MaxUnlockedPages));
    dprintf("  Max Lockable Pages:\t%i\n", int(info.MaxLockablePages));
    dprintf("  Linear Addr Pages:\t%i\n", int(info.LinearAddrPages));
    dprintf("  Num Unlocked Pages:\t%i\n", int(info.NumUnlockedPages));
    dprintf("  Num Free Pages:\t%i\n", int(info.NumFreePages));
    dprintf("  Total Physical Pages:\t%i\n", int(info.TotalPhysicalPages));
    dprintf("  Free Linear Pages:\t%i\n", int(info.FreeLinearPages));
    dprintf("  Page File Pages:\t%i\n", int(info.PageFilePages));
    // When free pages are reported, the result is the lockable pages at 4096 bytes each, so 1000
    // pages give 4096000; otherwise it is the largest block.
    if (info.NumFreePages != 0) return info.MaxLockablePages * 4096;
    return info.LargestBlockAvail;
}

/*
 * Wraps the DOS layer's file calls so that a short transfer counts as failure, edits path
 * extensions, and reports DPMI memory. It also ties a batch of file saves to the error handler, so
 * that an error commits the batch before the earlier handler sees it.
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
    return dosRead(handle, buffer, size_t(size)) == size;
}

bool FileWrite(int handle, const void* buffer, int32_t size) {
    return dosWrite(handle, buffer, size_t(size)) == size;
}

bool FileLoad(const char* name, void* buffer, int32_t size) {
    dassert(buffer != NULL);
    int h = dosOpen(name, O_RDONLY | O_BINARY);
    if (h == -1) return false;
    bool ok = FileRead(h, buffer, size);
    dosClose(h);
    return ok;
}

void AddExtension(char* path, const char* ext) {
    char drive[kMaxPath], dir[kMaxPath], name[kMaxPath], oldExt[kMaxPath];
    dosSplitPath(path, drive, dir, name, oldExt);
    // An extension already in the path wins; `ext` is used only when there is none.
    dosMakePath(path, drive, dir, name, oldExt[0] ? oldExt : ext);
}

void ChangeExtension(char* path, const char* ext) {
    dosChangeExtension(path, ext);
}

static ErrorHandler gHandlerAfterBatch;

// Puts the earlier handler back before calling it, so a further error goes straight there and the
// batch is not committed twice from here.
static ErrorResult CommitThenHandle(const Error& error) {
    FileBatchCommit();
    errSetHandler(gHandlerAfterBatch);
    return gHandlerAfterBatch(error);
}

void OpenSaveBatch() {
    FileBatchOpen();
    gHandlerAfterBatch = errSetHandler(CommitThenHandle);
}

uint32_t dpmiDetermineMaxRealAlloc() {
    DPMI_MEMINFO info{};
    REGS regs{};
    // DPMI function 0500h fills `info` with free memory information.
    regs.x.eax = 0x0500;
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
    // Lockable pages are counted in units of 4096 bytes, so 100 pages give 409600.
    if (info.NumFreePages != 0) return info.MaxLockablePages * 4096;
    return info.LargestBlockAvail;
}

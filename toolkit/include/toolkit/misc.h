// File helpers and the heap size from the DPMI host.
#pragma once
#include <cstdint>

bool FileRead(int handle, void* buffer, int32_t size);
bool FileWrite(int handle, const void* buffer, int32_t size);
bool FileLoad(const char* name, void* buffer, int32_t size);
bool FileSave(const char* name, const void* buffer, int32_t size);
// The one way a program writes a file. The bytes go to a temporary file beside
// `name`; every write and the close are checked and the file gets the mode of
// the file it replaces. Then the new file takes the name; with `backupExt`
// (".BAK") and an existing file, the old file becomes NAME.BAK (an older
// backup is replaced), by swapping names where the file system can, so that
// the name never goes missing. An existing file is written under its name as
// it stands on disk. On failure (false, errno set) the file keeps its name and
// bytes and no temporary file remains.
bool FileSaveReplacing(const char* name, const void* buffer, int32_t size,
                       const char* backupExt = nullptr);
// The same, telling which step failed: the temporary file could not be made,
// written or closed, the backup could not be kept, or the new file could not
// take the name.
enum REPLACE_RESULT { RR_OK, RR_CREATE, RR_WRITE, RR_BACKUP, RR_RENAME };
REPLACE_RESULT FileReplace(const char* name, const void* buffer, int32_t size,
                           const char* backupExt = nullptr);

// `path` is a buffer of kMaxPath characters; `ext` comes with its dot. An
// extension that differs from `ext` only in case is kept: to DOS it is the
// same name, and on the host it still names the same file.
void AddExtension(char* path, const char* ext);
void ChangeExtension(char* path, const char* ext);

uint32_t dpmiDetermineMaxRealAlloc();

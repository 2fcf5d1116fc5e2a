// The one way a program writes a file.
#pragma once
#include <cstdint>

// What failed: the temporary file could not be made, written or closed, the
// backup could not be kept, the new file could not take the name, or the
// file is one of the program's inputs (errno EBUSY).
enum REPLACE_RESULT { RR_OK, RR_CREATE, RR_WRITE, RR_BACKUP, RR_RENAME, RR_INPUT };

// Writes `size` bytes as the file `name`. An existing file is written under
// its name as it stands on disk; a symbolic link is followed and the file it
// points to rewritten. The bytes go to a temporary file beside that file,
// named after it (".NAME.EXT.XXXXXX.tmp"), with the old file's owner, group
// and mode; it is synced to disk and then takes the name, and the folder is
// synced after. With `backupExt` (".BAK") and an existing file, the old file
// becomes NAME.BAK (an older backup is replaced) while the name stays taken
// throughout. A file that already holds exactly these bytes is left alone,
// and so is its backup.
//
// An output that is one of the program's inputs (the file, or a name in the
// same folder that differs only in case) is refused, unless it is a rewrite
// that keeps a backup. A folder is refused (EISDIR). On failure (false,
// errno set, the step in `failed`) the file keeps its name and bytes and no
// temporary file remains.
bool FileSaveReplacing(const char* name, const void* buffer, int32_t size,
                       const char* backupExt = nullptr, REPLACE_RESULT* failed = nullptr);

// A batch of saves, for a run over many files. While a batch is open, each
// save writes and closes its temporary file and is queued; FileBatchCommit
// gets all of them to disk at once (syncfs, or an fsync of each file where
// that fails) and then puts each in place in order, as a single save does,
// syncing each folder once after. A save or a read of a queued file commits
// the batch first, so that it finds the file as a run of single saves would;
// so does a save once the first queued one has waited a second, and the end
// of the program on any path through exit. What the program prints while
// saves are queued is held back until they are in place. At the first save
// that fails (false, errno set, the step in `failed`), those before it are
// in place and it and those after it are dropped, leaving no temporary file,
// and of the held output what came before that save is printed. A failure of
// a commit made before a read is told by the next save or commit. A run
// ended by SIGHUP, SIGINT or SIGTERM (where they end it) before the queued
// saves take their names removes their temporary files.
void FileBatchOpen();
bool FileBatchCommit(REPLACE_RESULT* failed = nullptr);

// The safe writer: a temporary file beside the file it replaces takes its name.
#include "pc/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "pc/dos.h"

namespace {

// The file being replaced: its host path after links, and its status (mode 0
// when there is none yet).
struct Target {
    std::string path;
    struct stat st {};
    bool Exists() const { return st.st_mode != 0; }
};

// A save written to its temporary file and waiting to be put in place.
struct Queued {
    Target old;
    std::string backup, temp;
    bool input;     // the file is one of the program's inputs
    size_t said{};  // of the output held back, what was printed before it
};

// What the program prints while saves are queued is held back and printed
// once they are in place: up to the one that failed, where one does.
struct HeldOutput {
    FILE* real = nullptr;  // the standard output while it is held
    char* text = nullptr;
    size_t size = 0;
};

// The saves of an open batch, in order, and the failure of a commit made on
// the program's behalf (before a read or a save of a queued file), told by
// the next save or commit.
struct Batch {
    bool open = false;
    std::vector<Queued> queue;
    std::chrono::steady_clock::time_point since;  // of the first queued save
    HeldOutput held;
    REPLACE_RESULT failed = RR_OK;
    int error = 0;
};

// The temporary files of the queued saves, for a signal that ends the run
// to remove: a list a handler can walk while a save is added.
struct TempName {
    TempName* next;
    char path[1];  // allocated as long as the path needs
};
std::atomic<TempName*> gQueuedTemps;

// The longest a save waits in the queue, and its output with it.
constexpr std::chrono::seconds kLongestWait{1};

Batch& TheBatch() {
    static Batch batch;
    return batch;
}

// Keeps errno across the clean-up after a failure.
class KeepErrno {
public:
    ~KeepErrno() { errno = saved; }

private:
    int saved = errno;
};

}  // namespace

// Follows `t` through symbolic links to the file they point to; false (errno
// set) on a loop or a link that cannot be read.
static bool FollowLinks(Target& t) {
    for (int hops = 0; hops <= 40; hops++) {
        if (!t.Exists() && lstat(t.path.c_str(), &t.st) != 0) {
            t.st = {};
            return errno == ENOENT;
        }
        if (!S_ISLNK(t.st.st_mode)) return true;
        char link[PATH_MAX];
        ssize_t n = readlink(t.path.c_str(), link, sizeof link);
        if (n < 0) return false;
        if (size_t(n) == sizeof link) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string to(link, size_t(n));
        if (to[0] != '/') to = t.path.substr(0, t.path.size() - dosBaseName(t.path).size()) + to;
        t.path = to;
        t.st = {};
    }
    errno = ELOOP;
    return false;
}

// The whole file at `path` (`hint` bytes expected).
static bool ReadAll(const std::string& path, size_t hint, std::vector<uint8_t>& bytes) {
    int h = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (h < 0) return false;
    bytes.resize(hint + 1);
    size_t done = 0;
    long n;
    while ((n = dosRead(h, bytes.data() + done, bytes.size() - done)) > 0) {
        done += size_t(n);
        if (done == bytes.size()) bytes.resize(done * 2);
    }
    KeepErrno keep;
    close(h);
    bytes.resize(done);
    return n == 0;
}

// Does the file hold exactly these bytes?
static bool Holds(const Target& t, const void* buffer, size_t size) {
    std::vector<uint8_t> bytes;
    return S_ISREG(t.st.st_mode) && size_t(t.st.st_size) == size && ReadAll(t.path, size, bytes) &&
           bytes.size() == size && std::memcmp(bytes.data(), buffer, size) == 0;
}

// The mode open gives a new file.
static mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The open temporary file gets the owner, group and mode of `like` (a new
// file's mode when there is none) and the bytes, and goes to disk with `sync`.
static REPLACE_RESULT Fill(int h, const void* buffer, size_t size, const struct stat& like,
                           bool sync) {
    if (like.st_mode != 0 && fchown(h, like.st_uid, like.st_gid) != 0 &&
        fchown(h, uid_t(-1), like.st_gid) != 0) {
        // Where neither the owner nor the group (of which the writer is not a
        // member) can be given, the file is the writer's, as a new one would be.
    }
    if (fchmod(h, like.st_mode != 0 ? like.st_mode & 07777 : NewFileMode()) != 0) return RR_CREATE;
    if (dosWrite(h, buffer, size) != long(size) || (sync && fsync(h) != 0)) return RR_WRITE;
    return RR_OK;
}

// A temporary file beside `beside` holding the bytes, closed (and synced with
// `sync`); its host path goes to `temp`. Nothing remains on failure.
static REPLACE_RESULT WriteTemp(const std::string& beside, const void* buffer, size_t size,
                                const struct stat& like, std::string& temp, bool sync = true) {
    int h = dosCreateTemp(beside.c_str(), temp);
    if (h == -1) return RR_CREATE;
    REPLACE_RESULT result = Fill(h, buffer, size, like, sync);
    if (dosClose(h) != 0 && result == RR_OK) result = RR_WRITE;
    if (result != RR_OK) {
        KeepErrno keep;
        dosRemove(temp.c_str());
    }
    return result;
}

// Where names cannot be swapped: `backup` becomes a further name of the old
// file (a copy of it where links are refused), replacing an older backup in
// one step, while the old file keeps its name.
static bool KeepBackup(const Target& old, const std::string& backup) {
    std::string spare;
    int h = dosCreateTemp(backup.c_str(), spare);  // claims a free name beside the backup
    if (h == -1) return false;
    dosClose(h);
    if (dosRemove(spare.c_str()) != 0) return false;
    if (dosLink(old.path.c_str(), spare.c_str()) != 0) {
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
            return false;
        std::vector<uint8_t> bytes;
        if (!ReadAll(old.path, size_t(old.st.st_size), bytes) ||
            WriteTemp(backup, bytes.data(), bytes.size(), old.st, spare) != RR_OK)
            return false;
    }
    if (dosReplace(spare.c_str(), backup.c_str()) == 0) return true;
    KeepErrno keep;
    dosRemove(spare.c_str());
    return false;
}

// Gives the written temporary file the old file's name; with `backup`, the
// old file becomes the backup. On failure the old file keeps its name.
static REPLACE_RESULT PutInPlace(const std::string& temp, const Target& old,
                                 const std::string& backup) {
    const char* target = old.path.c_str();
    if (backup.empty()) return dosReplace(temp.c_str(), target) == 0 ? RR_OK : RR_RENAME;
    // The two files swap names in one step; then the old file, under the
    // temporary name, becomes the backup.
    if (dosExchange(temp.c_str(), target) == 0) {
        if (dosReplace(temp.c_str(), backup.c_str()) == 0) return RR_OK;
        KeepErrno keep;
        dosExchange(temp.c_str(), target);
        return RR_BACKUP;
    }
    if (errno != EINVAL && errno != ENOSYS) return RR_RENAME;
    if (!KeepBackup(old, backup)) return RR_BACKUP;
    return dosReplace(temp.c_str(), target) == 0 ? RR_OK : RR_RENAME;
}

// The folder part of a host path, "." for none.
static std::string FolderOf(const std::string& path) {
    const std::string folder = path.substr(0, path.size() - dosBaseName(path).size());
    return folder.empty() ? "." : folder;
}

static int OpenFolder(const std::string& path) {
    return open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The renames reach the disk with the folder. A folder that cannot be synced
// leaves them done all the same.
static void SyncFolder(const std::string& path) {
    int h = OpenFolder(path);
    if (h < 0) return;
    fsync(h);
    close(h);
}

// The written temporary file takes the name (see PutInPlace); the file
// stays an input where it was one.
static REPLACE_RESULT Place(const Queued& q) {
    REPLACE_RESULT result = PutInPlace(q.temp, q.old, q.backup);
    if (result != RR_OK) {
        KeepErrno keep;
        dosRemove(q.temp.c_str());
        return result;
    }
    if (q.input) dosNoteInput(-1, q.old.path);  // the rewritten input is still one
    return RR_OK;
}

static bool FsyncFile(const std::string& path) {
    int h = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (h < 0) return false;
    bool synced = fsync(h) == 0;
    KeepErrno keep;
    close(h);
    return synced;
}

// The output so far; stdout is held from now on.
static size_t HoldOutput(HeldOutput& held) {
    if (!held.real) {
        std::fflush(stdout);
        FILE* memory = open_memstream(&held.text, &held.size);
        if (!memory) return 0;  // printed as it comes
        held.real = stdout;
        stdout = memory;
    }
    std::fflush(stdout);
    return held.size;
}

// Prints the first `size` bytes of the held output and no more; the rest was
// printed after a save that is not done.
static void ReleaseOutput(HeldOutput& held, size_t size) {
    if (!held.real) return;
    std::fflush(stdout);
    std::fwrite(held.text, 1, std::min(size, held.size), held.real);
    std::fclose(stdout);
    std::free(held.text);
    stdout = held.real;
    held = {};
}

static void NoteQueuedTemp(const std::string& temp) {
    auto* t = static_cast<TempName*>(std::malloc(offsetof(TempName, path) + temp.size() + 1));
    if (!t) return;  // left behind only if the run is killed
    std::memcpy(t->path, temp.c_str(), temp.size() + 1);
    t->next = gQueuedTemps.load();
    gQueuedTemps.store(t);
}

// From here on the temporary files take their names, and a signal leaves
// them where they stand.
static void ForgetQueuedTemps() {
    for (TempName* t = gQueuedTemps.exchange(nullptr); t;) {
        TempName* next = t->next;
        std::free(t);
        t = next;
    }
}

// A run ended by a signal takes the temporary files of its queued saves
// with it.
static void RemoveQueuedTemps(int signal) {
    for (TempName* t = gQueuedTemps.load(); t; t = t->next) unlink(t->path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Puts the queued saves in place, in order, once all of them are on disk:
// each file system they are on is synced (or, where that fails, each file),
// then the names change as for single saves and each folder is synced. At
// the first failure that save and those after it are dropped.
static REPLACE_RESULT CommitQueue(Batch& batch) {
    std::vector<Queued>& queue = batch.queue;
    struct Folder {
        std::string path;
        int handle;
        bool synced;  // its file system is on disk
    };
    std::vector<Folder> folders;
    std::vector<size_t> folderOf;  // of each queued save
    std::vector<dev_t> syncedDisks, failedDisks;
    for (const Queued& q : queue) {
        const std::string path = FolderOf(q.temp);
        auto f = std::find_if(folders.begin(), folders.end(),
                              [&](const Folder& known) { return known.path == path; });
        if (f == folders.end()) {
            Folder folder{path, OpenFolder(q.temp), false};
            struct stat st;
            if (folder.handle >= 0 && fstat(folder.handle, &st) == 0) {
                auto seen = [&](const std::vector<dev_t>& disks) {
                    return std::find(disks.begin(), disks.end(), st.st_dev) != disks.end();
                };
                if (!seen(syncedDisks) && !seen(failedDisks))
                    (syncfs(folder.handle) == 0 ? syncedDisks : failedDisks).push_back(st.st_dev);
                folder.synced = seen(syncedDisks);
            }
            folders.push_back(folder);
            f = folders.end() - 1;
        }
        folderOf.push_back(size_t(f - folders.begin()));
    }
    size_t ready = 0;  // the saves on disk
    while (ready < queue.size() &&
           (folders[folderOf[ready]].synced || FsyncFile(queue[ready].temp)))
        ready++;
    const int syncError = errno;
    ForgetQueuedTemps();
    REPLACE_RESULT result = RR_OK;
    size_t next = 0;          // the first save whose temporary file remains
    size_t failedAt = ready;  // the save that failed, if one did
    while (next < ready && result == RR_OK) result = Place(queue[next++]);
    if (result != RR_OK) {
        failedAt = next - 1;
    } else if (ready < queue.size()) {
        result = RR_WRITE;
        errno = syncError;
    }
    KeepErrno keep;
    for (size_t i = next; i < queue.size(); i++) dosRemove(queue[i].temp.c_str());
    for (const Folder& f : folders) {
        if (f.handle < 0) continue;
        fsync(f.handle);
        close(f.handle);
    }
    ReleaseOutput(batch.held, failedAt < queue.size() ? queue[failedAt].said : SIZE_MAX);
    queue.clear();
    return result;
}

// Commits the open batch; a failure of an earlier commit made on the
// program's behalf is told first.
static REPLACE_RESULT Commit() {
    Batch& batch = TheBatch();
    REPLACE_RESULT result = CommitQueue(batch);
    if (batch.failed != RR_OK) {
        result = batch.failed;
        errno = batch.error;
        batch.failed = RR_OK;
    }
    return result;
}

// Commits the batch before the program reads or saves a file it holds; a
// failure is kept for the next save or commit to tell.
static void CommitOnBehalf() {
    Batch& batch = TheBatch();
    REPLACE_RESULT result = CommitQueue(batch);
    if (result != RR_OK && batch.failed == RR_OK) {
        batch.failed = result;
        batch.error = errno;
    }
}

// Does a queued save replace the file `t`, or make it its backup?
static bool Touches(const std::vector<Queued>& queue, const Target& t) {
    for (const Queued& q : queue) {
        bool sameFile = t.Exists() ? q.old.Exists() && q.old.st.st_dev == t.st.st_dev &&
                                         q.old.st.st_ino == t.st.st_ino
                                   : q.old.path == t.path;
        if (sameFile || q.backup == t.path) return true;
    }
    return false;
}

static REPLACE_RESULT Save(const char* name, const void* buffer, size_t size,
                           const char* backupExt) {
    Target old;
    old.path = ResolveHost(name, &old.st);
    if (!FollowLinks(old)) return RR_CREATE;
    if (S_ISDIR(old.st.st_mode)) {
        errno = EISDIR;
        return RR_CREATE;
    }
    Batch& batch = TheBatch();
    if (batch.open) {
        // The file as it stands after the saves queued before this one; and
        // no save waits long.
        if (Touches(batch.queue, old) ||
            (!batch.queue.empty() &&
             std::chrono::steady_clock::now() - batch.since >= kLongestWait))
            CommitOnBehalf();
        if (batch.failed != RR_OK) {
            errno = batch.error;
            return batch.failed;
        }
    }
    const bool input = dosIsInput(old.path, old.st);
    if (input && !backupExt) {
        errno = EBUSY;
        return RR_INPUT;
    }
    if (Holds(old, buffer, size)) return RR_OK;
    Queued q{old, {}, {}, input};
    if (backupExt && old.Exists()) {
        char path[kMaxPath];
        if (old.path.size() >= sizeof path) {
            errno = ENAMETOOLONG;
            return RR_BACKUP;
        }
        std::strcpy(path, old.path.c_str());
        dosChangeExtension(path, backupExt);
        if (old.path == path) {
            errno = EINVAL;
            return RR_BACKUP;
        }
        q.backup = path;
    }
    REPLACE_RESULT result = WriteTemp(old.path, buffer, size, old.st, q.temp, !batch.open);
    if (result != RR_OK) return result;
    if (batch.open) {
        if (batch.queue.empty()) batch.since = std::chrono::steady_clock::now();
        q.said = HoldOutput(batch.held);
        NoteQueuedTemp(q.temp);
        batch.queue.push_back(std::move(q));
        return RR_OK;
    }
    result = Place(q);
    if (result == RR_OK) SyncFolder(old.path);
    return result;
}

bool FileSaveReplacing(const char* name, const void* buffer, int32_t size, const char* backupExt,
                       REPLACE_RESULT* failed) {
    const REPLACE_RESULT result = Save(name, buffer, size_t(size), backupExt);
    if (failed) *failed = result;
    return result == RR_OK;
}

// Whatever is still queued when the program ends, on any path, is committed.
static void CommitAtExit() {
    Batch& batch = TheBatch();
    if (!batch.open) return;
    batch.open = false;
    if (Commit() != RR_OK) {
        fflush(nullptr);
        _exit(1);
    }
}

void FileBatchOpen() {
    Batch& batch = TheBatch();
    static bool hooked = false;
    if (!hooked) {
        hooked = std::atexit(CommitAtExit) == 0;
        // Only where the signal would end the run as it stands.
        for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
            struct sigaction was;
            if (sigaction(signal, nullptr, &was) == 0 && was.sa_handler == SIG_DFL)
                std::signal(signal, RemoveQueuedTemps);
        }
    }
    batch.open = true;
}

bool FileBatchCommit(REPLACE_RESULT* failed) {
    Batch& batch = TheBatch();
    const REPLACE_RESULT result = Commit();
    batch.open = false;
    if (failed) *failed = result;
    return result == RR_OK;
}

bool writerBeforeRead(std::pair<dev_t, ino_t> inode) {
    Batch& batch = TheBatch();
    Target t;
    t.st.st_mode = S_IFREG;
    t.st.st_dev = inode.first;
    t.st.st_ino = inode.second;
    if (!batch.open || inode.second == 0 || !Touches(batch.queue, t)) return false;
    CommitOnBehalf();
    return true;
}

// The safe writer: a temporary file beside the file it replaces takes its name.
#include "pc/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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
// file's mode when there is none) and the bytes, and goes to disk.
static REPLACE_RESULT Fill(int h, const void* buffer, size_t size, const struct stat& like) {
    if (like.st_mode != 0 && fchown(h, like.st_uid, like.st_gid) != 0 &&
        fchown(h, uid_t(-1), like.st_gid) != 0) {
        // Where neither the owner nor the group (of which the writer is not a
        // member) can be given, the file is the writer's, as a new one would be.
    }
    if (fchmod(h, like.st_mode != 0 ? like.st_mode & 07777 : NewFileMode()) != 0) return RR_CREATE;
    if (dosWrite(h, buffer, size) != long(size) || fsync(h) != 0) return RR_WRITE;
    return RR_OK;
}

// A temporary file beside `beside` holding the bytes, closed; its host path
// goes to `temp`. Nothing remains on failure.
static REPLACE_RESULT WriteTemp(const std::string& beside, const void* buffer, size_t size,
                                const struct stat& like, std::string& temp) {
    int h = dosCreateTemp(beside.c_str(), temp);
    if (h == -1) return RR_CREATE;
    REPLACE_RESULT result = Fill(h, buffer, size, like);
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

// The renames reach the disk with the folder. A folder that cannot be synced
// leaves them done all the same.
static void SyncFolder(const std::string& path) {
    const std::string folder = path.substr(0, path.size() - dosBaseName(path).size());
    int h = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (h < 0) return;
    fsync(h);
    close(h);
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
    const bool input = dosIsInput(old.path, old.st);
    if (input && !backupExt) {
        errno = EBUSY;
        return RR_INPUT;
    }
    if (Holds(old, buffer, size)) return RR_OK;
    std::string backup;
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
        backup = path;
    }
    std::string temp;
    REPLACE_RESULT result = WriteTemp(old.path, buffer, size, old.st, temp);
    if (result != RR_OK) return result;
    result = PutInPlace(temp, old, backup);
    if (result != RR_OK) {
        KeepErrno keep;
        dosRemove(temp.c_str());
        return result;
    }
    SyncFolder(old.path);
    if (input) dosNoteInput(-1, old.path);  // the rewritten input is still one
    return RR_OK;
}

bool FileSaveReplacing(const char* name, const void* buffer, int32_t size, const char* backupExt,
                       REPLACE_RESULT* failed) {
    const REPLACE_RESULT result = Save(name, buffer, size_t(size), backupExt);
    if (failed) *failed = result;
    return result == RR_OK;
}

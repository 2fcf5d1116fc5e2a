// The files the program opened for reading, so that no output replaces one.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <map>
#include <string>
#include <utility>

#include "internal.h"

namespace {

// A file's identity. An inode number is given again once its file is
// deleted; the time the file was made tells the two apart where the file
// system keeps it.
struct Identity {
    std::pair<dev_t, ino_t> inode;
    bool born = false;
    statx_timestamp birth{};
    bool Same(const Identity& o) const {
        return inode == o.inode &&
               (!born || !o.born ||
                (birth.tv_sec == o.birth.tv_sec && birth.tv_nsec == o.birth.tv_nsec));
    }
};

struct Inputs {
    std::map<std::pair<dev_t, ino_t>, Identity> byInode;
    std::multimap<std::string, std::pair<std::string, Identity>> byName;  // folded -> as on disk
};

// Never destroyed: a batch of saves is committed at exit.
Inputs& TheInputs() {
    static Inputs& inputs = *new Inputs;
    return inputs;
}

// The identity of the open file `fd`, or (fd -1) of the entry at `path`
// without following a link; false when it is not a regular file.
bool IdentityOf(int fd, const std::string& path, Identity& id) {
    struct statx sx;
    const int r = fd >= 0 ? statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_BTIME, &sx)
                          : statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
                                  STATX_TYPE | STATX_INO | STATX_BTIME, &sx);
    if (r != 0 || !S_ISREG(sx.stx_mode)) return false;
    id.inode = {makedev(sx.stx_dev_major, sx.stx_dev_minor), ino_t(sx.stx_ino)};
    id.born = (sx.stx_mask & STATX_BTIME) != 0;
    id.birth = sx.stx_btime;
    return true;
}

}  // namespace

void dosNoteInput(int fd, const std::string& host, std::pair<dev_t, ino_t>* inode) {
    Identity id;
    if (!IdentityOf(fd, host, id)) return;
    if (inode) *inode = id.inode;
    Inputs& inputs = TheInputs();
    auto [at, added] = inputs.byInode.insert({id.inode, id});
    if (!added) {
        if (at->second.Same(id)) return;
        at->second = id;  // a file made since under a number given again
    }
    const std::string name = dosBaseName(host);
    inputs.byName.insert({dosFoldedName(name), {name, id}});
}

bool dosIsInput(const std::string& host, const struct stat& st) {
    const Inputs& inputs = TheInputs();
    Identity id;
    auto known = inputs.byInode.find({st.st_dev, st.st_ino});
    if (S_ISREG(st.st_mode) && known != inputs.byInode.end() && IdentityOf(-1, host, id) &&
        known->second.Same(id))
        return true;
    // An input of the same name in another case, in the same folder.
    const std::string name = dosBaseName(host), folder = host.substr(0, host.size() - name.size());
    auto [from, to] = inputs.byName.equal_range(dosFoldedName(name));
    for (auto it = from; it != to; ++it)
        if (it->second.first != name && IdentityOf(-1, folder + it->second.first, id) &&
            it->second.second.Same(id))
            return true;
    return false;
}

// The listing of the folder names were last resolved in, kept so that a
// batch over a large folder scans it once.
#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <set>
#include <string>

#include "internal.h"

namespace {

// Device and inode tell a folder from another one put under the same path; the modification time
// moves when an entry is added, removed or renamed.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    bool operator==(const Stamp& o) const {
        return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

// `names` answers lookups only while `valid` is set, `dir` is the folder asked for and `stamp`
// still equals the folder's status.
struct Listing {
    std::string dir;
    Stamp stamp;
    bool valid = false;
    std::map<std::string, std::set<std::string>> names;  // folded name -> names on disk
};

// Used by static constructors elsewhere (configuration files), so made on
// first use; never destroyed, as a batch of saves is committed at exit.
Listing& TheListing() {
    static Listing& listing = *new Listing;
    return listing;
}

bool StampOf(const std::string& dir, Stamp& stamp) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return false;
    stamp = {st.st_dev, st.st_ino, st.st_mtim};
    return true;
}

// Brings spellings of a folder to one form so that they compare equal: "data//" gives "data", "/"
// stays, and an empty string gives ".".
std::string Key(const std::string& dir) {
    std::string key = dir;
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key.empty() ? "." : key;
}

// The folder part of a host path.
std::string Parent(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string dosFoldedName(const std::string& name) {
    std::string f = name;
    for (char& c : f) c = dosFold(c);
    return f;
}

std::string dosBaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The listing of `key` read anew, with the folder's stamp from before.
static bool Scan(Listing& listing, const std::string& key) {
    listing = Listing{key, {}, false, {}};
    if (!StampOf(key, listing.stamp)) return false;
    DIR* d = opendir(key.c_str());
    if (!d) return false;
    while (const dirent* e = readdir(d)) listing.names[dosFoldedName(e->d_name)].insert(e->d_name);
    closedir(d);
    listing.valid = true;
    return true;
}

// The kept listing follows this process's own changes without looking at the
// folder. A name it finds is checked on disk; a name it does not find is
// believed while the folder's stamp is the one it was read with (a change by
// this process moves the stamp too, so then the folder is read again).
std::string dirFindFolded(const std::string& dir, const std::string& name) {
    Listing& listing = TheListing();
    const std::string key = Key(dir), folded = dosFoldedName(name);
    if (listing.valid && listing.dir == key) {
        auto it = listing.names.find(folded);
        struct stat st;
        if (it != listing.names.end()) {
            const std::string& entry = *it->second.begin();
            if (lstat((key + "/" + entry).c_str(), &st) == 0) return entry;
        } else {
            Stamp now;
            if (StampOf(key, now) && now == listing.stamp) return {};
        }
    }
    if (!Scan(listing, key)) return {};
    auto it = listing.names.find(folded);
    return it == listing.names.end() ? std::string() : *it->second.begin();
}

DirChange::DirChange(const std::string& path, const std::string& to)
    : dir(Key(Parent(path))), name(dosBaseName(path)) {
    if (!to.empty()) {
        toDir = Key(Parent(to));
        toName = dosBaseName(to);
    }
}

void DirChange::Update(const std::string& entryDir, const std::string& entry, bool added) {
    Listing& listing = TheListing();
    if (!listing.valid || entryDir != listing.dir) return;
    std::set<std::string>& same = listing.names[dosFoldedName(entry)];
    if (added)
        same.insert(entry);
    else
        same.erase(entry);
    if (same.empty()) listing.names.erase(dosFoldedName(entry));
}

void DirChange::Done(bool added, const std::string& path) {
    if (!path.empty()) name = dosBaseName(path);
    Update(dir, name, added);
}

void DirChange::Moved() {
    Update(dir, name, false);
    Update(toDir, toName, true);
}

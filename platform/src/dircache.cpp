// The listing of the folder names were last resolved in, kept while the
// folder is unchanged, so that a batch over a large folder scans it once.
#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <set>
#include <string>

#include "internal.h"

namespace {

struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    bool operator==(const Stamp& o) const {
        return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

struct Listing {
    std::string dir;
    Stamp stamp;
    bool valid = false;
    std::map<std::string, std::set<std::string>> names;  // folded name -> names on disk
};

// Used by static constructors elsewhere (configuration files), so made on first use.
Listing& TheListing() {
    static Listing listing;
    return listing;
}

bool StampOf(const std::string& dir, Stamp& stamp) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return false;
    stamp = {st.st_dev, st.st_ino, st.st_mtim};
    return true;
}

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

std::string dirFindFolded(const std::string& dir, const std::string& name) {
    Listing& listing = TheListing();
    std::string key = Key(dir);
    Stamp now;
    if (!StampOf(key, now)) return {};
    if (!listing.valid || listing.dir != key || !(listing.stamp == now)) {
        listing = Listing{key, now, false, {}};
        DIR* d = opendir(key.c_str());
        if (!d) return {};
        while (const dirent* e = readdir(d))
            listing.names[dosFoldedName(e->d_name)].insert(e->d_name);
        closedir(d);
        listing.valid = true;
    }
    auto it = listing.names.find(dosFoldedName(name));
    return it == listing.names.end() ? std::string() : *it->second.begin();
}

DirChange::DirChange(const std::string& path, const std::string& to)
    : dir(Key(Parent(path))), name(dosBaseName(path)) {
    if (!to.empty()) {
        toDir = Key(Parent(to));
        toName = dosBaseName(to);
    }
    Listing& listing = TheListing();
    bool kept = listing.valid && (listing.dir == dir || listing.dir == toDir);
    Stamp before;
    current = kept && StampOf(listing.dir, before) && before == listing.stamp;
}

bool DirChange::Finish() {
    if (!current) return false;
    Listing& listing = TheListing();
    Stamp after;
    if (!StampOf(listing.dir, after)) {
        listing.valid = false;
        return false;
    }
    listing.stamp = after;
    return true;
}

void DirChange::Update(const std::string& entryDir, const std::string& entry, bool added) {
    Listing& listing = TheListing();
    if (entryDir != listing.dir) return;
    std::set<std::string>& same = listing.names[dosFoldedName(entry)];
    if (added)
        same.insert(entry);
    else
        same.erase(entry);
    if (same.empty()) listing.names.erase(dosFoldedName(entry));
}

void DirChange::Done(bool added, const std::string& path) {
    if (!path.empty()) name = dosBaseName(path);
    if (Finish()) Update(dir, name, added);
}

void DirChange::Moved() {
    if (!Finish()) return;
    Update(dir, name, false);
    Update(toDir, toName, true);
}

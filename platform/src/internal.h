// Links between the modules of the virtual PC that users do not call.
#pragma once
#include <sys/stat.h>

#include <string>
#include <utility>

// Text mode 3 as the BIOS leaves it: blank colour text screen, cursor at the
// top left with shape 6-7, screen size 80 x 25 in the BIOS data area.
void pcResetTextMode();

// Folds one character of a DOS name to upper case (ASCII letters only).
inline char dosFold(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// A DOS name folded to upper case, and the last component of a host path.
std::string dosFoldedName(const std::string& name);
std::string dosBaseName(const std::string& path);

// The host path a typed path stands for. `typedStatus`, when given, gets the
// entry's own status when the path exists as typed (lstat); its mode is 0
// otherwise.
std::string ResolveHost(const char* typed, struct stat* typedStatus = nullptr);

// The program's inputs: every regular file it opened for reading is noted,
// by its open handle `fd` (or -1: the file at `host`), `host` being the path
// it was opened by. dosIsInput tells whether the file at host path `host`
// (with status `st`, mode 0 when missing) is one of them, or shares its
// folder with one whose name differs only in case.
// `inode`, when given, gets the file's device and inode numbers.
void dosNoteInput(int fd, const std::string& host, std::pair<dev_t, ino_t>* inode = nullptr);
bool dosIsInput(const std::string& host, const struct stat& st);

// Called before the program reads the file `inode`: a queued save of it is
// put in place first (true: the name now stands for another file).
bool writerBeforeRead(std::pair<dev_t, ino_t> inode);

// The entry of folder `dir` named `name` without regard to case (the byte-wise
// smallest when several are); empty when there is none.
std::string dirFindFolded(const std::string& dir, const std::string& name);

// A change this process makes in a folder, so that a kept listing of it stays
// good: construct before the change, call Done or Moved after it succeeded.
class DirChange {
public:
    // `to` is where a renamed entry goes.
    explicit DirChange(const std::string& path, const std::string& to = {});
    // The entry was added or removed (`path` names it when it was not known
    // before, as for a temporary file).
    void Done(bool added, const std::string& path = {});
    // The entry now stands at `to`.
    void Moved();

private:
    void Update(const std::string& entryDir, const std::string& entry, bool added);

    std::string dir, name, toDir, toName;
};

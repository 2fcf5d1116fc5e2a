// Read-only configuration files of sections, keys and comments.
#pragma once
#include <cstdint>

#include "pc/dos.h"

class IniFile {
public:
    IniFile();  // empty until Load
    explicit IniFile(const char* filename);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Reads the file, replacing what was read before; a missing file reads as empty.
    void Load(const char* filename);

    // A null section means the keys before the first header.
    const char* GetKeyString(const char* section, const char* key, const char* defaultValue);
    int32_t GetKeyInt(const char* section, const char* key, int32_t defaultValue);

private:
    struct NODE {
        NODE* next;
        char line[1];  // allocated as long as the line needs
    };
    void Clear();
    bool FindSection(const char* section);
    bool FindKey(const char* key);

    NODE head;
    NODE* curNode;
    NODE* prevNode;
    const char* keyValue;
    char filename[kMaxPath];
};

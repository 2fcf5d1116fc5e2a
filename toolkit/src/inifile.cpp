/*
 * Keeps the lines of an INI file in memory and looks keys up in them. The lines form a circular
 * list around the sentinel head, in file order. A lookup first runs FindSection, which leaves
 * curNode on the section's header, and then FindKey, which searches onward from curNode and leaves
 * the result in keyValue.
 */
#include "toolkit/inifile.h"

#include <fcntl.h>
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/dos.h"
#include "toolkit/debug4g.h"
#include "toolkit/error.h"

static const char THIS_FILE[] = "src\\inifile";

static bool IsBlank(char c) {
    return c != '\0' && strchr(" \t\n\v\f\r", c) != nullptr;
}

IniFile::IniFile() : filename{} {
    head.next = &head;
    head.line[0] = '\0';
    curNode = prevNode = &head;
    keyValue = nullptr;
}

IniFile::IniFile(const char* name) : IniFile() {
    Load(name);
}

IniFile::~IniFile() {
    Clear();
}

void IniFile::Clear() {
    NODE* n = head.next;
    while (n != &head) {
        NODE* next = n->next;
        free(n);
        n = next;
    }
    head.next = &head;
    curNode = prevNode = &head;
    // keyValue points into a node's line, so it must not outlive the nodes.
    keyValue = nullptr;
}

void IniFile::Load(const char* name) {
    Clear();
    snprintf(filename, sizeof filename, "%s", name);

    // Through the DOS layer, which finds the name without regard to case and
    // keeps the file among the program's inputs.
    const int h = dosOpen(filename, O_RDONLY);
    if (h == -1) return;
    FILE* f = fdopen(h, "r");
    // Once fdopen succeeds the stream owns the handle and fclose closes both; on failure the
    // handle must be closed here.
    if (!f) {
        dosClose(h);
        return;
    }

    char buffer[256];
    while (fgets(buffer, sizeof buffer, f)) {
        // Text mode: a carriage return before the line feed is not part of the line.
        size_t len = strcspn(buffer, "\n");
        // buffer[len] still holds the line feed at this point, so a carriage return at the end of
        // a last line without one is kept.
        if (len > 0 && buffer[len - 1] == '\r' && buffer[len] == '\n') len--;
        buffer[len] = '\0';
        const char* text = buffer;
        while (IsBlank(*text)) text++;

        size_t size = strlen(text);
        curNode->next = static_cast<NODE*>(malloc(offsetof(NODE, line) + size + 1));
        dassert(curNode->next != NULL);
        prevNode = curNode;
        curNode = curNode->next;
        memcpy(curNode->line, text, size + 1);
        curNode->next = &head;

        const char* line = curNode->line;
        // Kept are empty lines, comments, headers with a closing bracket, and lines with text
        // before '='. FindKey relies on this.
        const char* equal = strchr(line, '=');
        bool rejected = true;
        if (line[0] == '[' && !strchr(line, ']'))
            dprintf("Error in INI section header: \"%s\"\n", line);
        else if (line[0] != '\0' && line[0] != ';' && line[0] != '[' && (!equal || equal == line))
            dprintf("Error in INI file: \"%s\"\n", line);
        else
            rejected = false;
        if (rejected) {
            // The rejected line is already linked in, so the previous node becomes the tail again
            // before the next line is added.
            prevNode->next = &head;
            free(curNode);
            curNode = prevNode;
        }
    }
    fclose(f);
    curNode = &head;
}

bool IniFile::FindSection(const char* section) {
    curNode = &head;
    prevNode = &head;
    // With curNode on the sentinel, FindKey starts at the first line and stops at the first
    // header.
    if (section == nullptr) return true;
    char header[kMaxPath + 2];
    snprintf(header, sizeof header, "[%s]", section);
    for (NODE* n = head.next; n != &head; prevNode = n, n = n->next) {
        // The whole line must match, without regard to case. When a section name occurs twice, the
        // first one is used.
        if (strcasecmp(n->line, header) == 0) {
            curNode = n;
            return true;
        }
    }
    return false;
}

bool IniFile::FindKey(const char* key) {
    for (NODE* n = curNode->next; n != &head; n = n->next) {
        const char* line = n->line;
        if (line[0] == '\0' || line[0] == ';') continue;
        if (line[0] == '[') return false;
        const char* pEqual = strchr(line, '=');
        // Holds because Load drops any other line without '='.
        dassert(pEqual != NULL);
        size_t keyLen = size_t(pEqual - line);
        while (keyLen > 0 && IsBlank(line[keyLen - 1])) keyLen--;
        // Comparing lengths as well keeps "Speed" from matching "SpeedX". For "Speed = 10" the
        // blank before '=' is trimmed, leaving a length of 5.
        if (keyLen == strlen(key) && strncasecmp(line, key, keyLen) == 0) {
            const char* value = pEqual + 1;
            while (IsBlank(*value)) value++;
            keyValue = value;
            curNode = n;
            return true;
        }
    }
    return false;
}

const char* IniFile::GetKeyString(const char* section, const char* key, const char* defaultValue) {
    // The string belongs to the list and is valid until the next Load or the destructor.
    if (FindSection(section) && FindKey(key)) return keyValue;
    return defaultValue;
}

int32_t IniFile::GetKeyInt(const char* section, const char* key, int32_t defaultValue) {
    if (!FindSection(section) || !FindKey(key)) return defaultValue;
    // A 32-bit long saturates where the host's does not.
    long value = strtol(keyValue, nullptr, 0);
    // Base 0 also accepts "0x10" as 16 and "010" as 8; text that is not a number gives 0, not the
    // default.
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

/*
 * Prints the program's banner and its fatal messages through a replaceable print function, and
 * collects file names in a linked list.
 */
#include "toolkit/program.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/terminal.h"

const char* gBannerTitle = "";
static void PrintStdout(const char* text) {
    termWrite(text, strlen(text));
}

void (*gMessagePrint)(const char* text) = PrintStdout;

// The list is circular: empty, `head` points at itself, and a new tail's next is `head`, where a
// walk ends.
FNODE head = {&head, {0}};
FNODE* tail = &head;

void ShowBanner() {
    char rule[81];
    memset(rule, 0xC4, 79);
    rule[79] = '\n';
    rule[80] = '\0';
    char title[96];
    snprintf(title, sizeof title, "%s\n", gBannerTitle);
    gMessagePrint(rule);
    gMessagePrint(title);
    gMessagePrint(rule);
}

void QuitMessage(const char* format, ...) {
    char text[80];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);  // longer messages are cut at 79 characters
    va_end(args);
    gMessagePrint(text);
    fflush(stdout);
    exit(1);
}

void InsertFilename(const char* path) {
    size_t length = strlen(path);
    // Sized for the name and its terminator, not for the declared array.
    FNODE* node = static_cast<FNODE*>(malloc(offsetof(FNODE, name) + length + 1));
    memcpy(node->name, path, length + 1);
    node->next = tail->next;
    tail->next = node;
    tail = node;
}

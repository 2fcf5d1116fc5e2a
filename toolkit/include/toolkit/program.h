// Helpers every program's entry shares: banner, fatal message, file list.
#pragma once

// Each program sets its title line (without the line feed) before ShowBanner.
extern const char* gBannerTitle;
// Where ShowBanner and QuitMessage print; stdout unless the program chooses
// its text console.
extern void (*gMessagePrint)(const char* text);

// Rule, title line, rule.
void ShowBanner();
// Prints the formatted message (at most 79 characters, no line feed added)
// and ends the program with status 1.
[[noreturn]] void QuitMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The list of files collected from the command line, built before any is processed.
struct FNODE {
    FNODE* next;
    char name[1];  // allocated as long as the path needs
};
extern FNODE head;   // sentinel; head.next == &head when empty
extern FNODE* tail;  // last node, &head when empty
void InsertFilename(const char* path);

/*
 * Parses the command line one switch or plain word per GetOptions call. GetOptionsInit must come
 * first, as it stores the arguments and resets the position. OptIndex is the current word and letP
 * the place inside it, so several switches can share a word.
 */
#include "toolkit/getopt.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* SwitchChars = "-/";
int OptIndex = 1;
const char* letP = nullptr;
const char* OptArgument = nullptr;

static int gArgc = 0;
static char* const* gArgv = nullptr;

void GetOptionsInit(int argc, char* const* argv) {
    gArgc = argc;
    gArgv = argv;
    OptIndex = 1;
    letP = nullptr;
    OptArgument = nullptr;
}

static bool IsSwitchChar(char c) {
    return c != '\0' && strchr(SwitchChars, c) != nullptr;
}

bool IsSwitchWord(const char* word) {
    if (!IsSwitchChar(word[0])) return false;
    // A slash also starts paths: "/home/x" has a second slash and an existing "/tmp" is found by
    // stat, so both count as plain words.
    if (word[0] != '/' || word[1] == '\0') return true;
    struct stat st;
    return !strchr(word + 1, '/') && stat(word, &st) != 0;
}

int32_t GetOptions(const SWITCH* switches) {
    if (OptIndex >= gArgc) {
        letP = nullptr;
        OptArgument = nullptr;
        return GO_EOF;
    }
    if (letP == nullptr) {
        OptArgument = gArgv[OptIndex];
        if (!IsSwitchWord(OptArgument)) {
            OptIndex++;
            return GO_FULL;
        }
        letP = OptArgument + 1;
    }
    if (*letP == '\0') {
        OptIndex++;
        letP = nullptr;
        return GO_INVALID;
    }

    // The first table entry that is a prefix of the text wins, so a longer name must stand before
    // a shorter one that begins it.
    const SWITCH* sw = switches;
    while (sw->string && strncasecmp(letP, sw->string, strlen(sw->string)) != 0) sw++;
    if (!sw->string) return GO_INVALID;
    letP += strlen(sw->string);

    if (sw->hasParam) {
        // The parameter may be attached or be the next word: "-o5" and "-o 5" both give "5".
        if (*letP == '\0') {
            if (++OptIndex >= gArgc) return GO_MISSING;
            letP = gArgv[OptIndex];
        }
        if (*letP == '\0' || IsSwitchWord(letP)) return GO_MISSING;
        OptArgument = letP;
        OptIndex++;
        letP = nullptr;
        return sw->id;
    }
    if (*letP == '\0') {
        OptIndex++;
        letP = nullptr;
    }
    return sw->id;
}

void ShowVersion(const char* program) {
    printf("%s (TORVE tools) %s\n", program, TORVE_VERSION);
}

void GetOptionsLong(int argc, char* const* argv, const char* program, void (*help)()) {
    for (int i = 1; i < argc; i++) {
        if (strcasecmp(argv[i], "--help") == 0) {
            help();
            fflush(stdout);
            exit(0);
        }
        if (strcasecmp(argv[i], "--version") == 0) {
            ShowVersion(program);
            exit(0);
        }
    }
}

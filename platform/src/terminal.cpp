// Code page 437 text to the host terminal as UTF-8.
#include "pc/terminal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

// 0x80..0xFF; below that the code is ASCII (control characters as themselves).
static const char* const kHigh[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",       // 80
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",       // 90
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",       // A0
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",       // B0
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",       // C0
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",       // D0
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",       // E0
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",  // F0
};

namespace {
// The second byte of each entry stays zero from text{}, so every entry is a terminated
// one-character string; entry 0 is the empty string.
struct LowTable {  // "c" for each ASCII code c
    char text[128][2];
    constexpr LowTable() : text{} {
        for (int c = 0; c < 128; c++) text[c][0] = char(c);
    }
};
}  // namespace
static constexpr LowTable kLow;

const char* cp437ToUtf8(uint8_t c) {
    return c >= 0x80 ? kHigh[c - 0x80] : kLow.text[c];
}

void termWrite(const char* text, size_t length) {
    size_t run = 0;  // ASCII goes out unchanged, a run at a time
    // For the bytes 'a', 'b', 80h, 'c' this writes "ab", then "Ç", moves run to 3, and leaves "c"
    // to the write after the loop.
    for (size_t i = 0; i < length; i++) {
        // Plain char may be signed; without the cast, 80h and up would be negative and pass for
        // ASCII below.
        const uint8_t c = uint8_t(text[i]);
        if (c < 0x80) continue;
        std::fwrite(text + run, 1, i - run, stdout);
        std::fputs(kHigh[c - 0x80], stdout);
        run = i + 1;
    }
    std::fwrite(text + run, 1, length - run, stdout);
}

void termPuts(const char* text) {
    termWrite(text, std::strlen(text));
}

int termPrintf(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass over the arguments needs its own copy,
    // taken beforehand.
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    // n leaves out the terminator: 511 characters fit in small, 512 take the second pass.
    if (n >= 0 && size_t(n) < sizeof small) {
        termWrite(small, size_t(n));
    } else if (n >= 0) {
        std::vector<char> big(size_t(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, again);
        termWrite(big.data(), size_t(n));
    }
    va_end(again);
    // The count is of code page 437 bytes, before they widen to UTF-8; a negative n means nothing
    // was written.
    return n;
}

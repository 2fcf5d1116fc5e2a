// Links between the modules of the virtual PC that users do not call.
#pragma once

// Text mode 3 as the BIOS leaves it: blank colour text screen, cursor at the
// top left with shape 6-7, screen size 80 x 25 in the BIOS data area.
void pcResetTextMode();

// Folds one character of a DOS name to upper case (ASCII letters only).
inline char dosFold(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

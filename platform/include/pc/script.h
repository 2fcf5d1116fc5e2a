// Scripted input: TORVE_SCRIPT names a text file of events that drive the
// program through the keyboard controller and the mouse driver. A scripted run
// uses the virtual clock, so the same script gives the same files and pictures.
//
// One step per frame shown: each frame, the script carries out its next line
// and the virtual clock moves on by one tick of 120 Hz. Lines:
//
//   # comment
//   press KEY...        the keys go down, in order
//   release KEY...      the keys go up, in reverse order
//   tap KEY...          down now, up again once the program has taken their codes
//                       (at most 120 frames later); LCtrl F2: a combination
//   type TEXT           taps each character of the rest of the line, with LShift
//                       for characters of the shifted table
//   mouse DX DY         motion in mickeys
//   button left|right|middle down|up
//   click left|right|middle     down now, up at the next frame
//   wait TICKS          nothing for that many frames
//   capture FILE        saves the frame just shown as PNG (takes no frame)
//
// KEY is a name of the keyboard module's key-name table (any case), or one
// character of its unshifted table (letters in either case). A step waits while
// a tap's keys are still held. After the last line the clock keeps running and
// no more input comes; a program still running 1,200 frames (10 s of the clock)
// later is stopped with a message on stderr and exit status 124.
#pragma once
#include <cstdint>

class DisplayBackend;

struct PC_KEYNAME {
    uint8_t scan;
    const char* text;
};

// TORVE_SCRIPT is set.
bool scriptActive();

// The keyboard module's names and character tables (256 entries each).
void scriptSetKeyNames(const PC_KEYNAME* names, int count, const uint8_t* ascii,
                       const uint8_t* shifted);

// The keyboard module's test for codes still queued for the program.
void scriptSetKeyQueue(bool (*queued)());

// Reads the script and returns the back-end that plays it on top of `inner`,
// which it then owns. A script that cannot be read, or a line that is not
// understood, is reported on stderr and ends the program with status 1.
DisplayBackend* scriptBackend(DisplayBackend* inner);

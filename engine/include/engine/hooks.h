// Functions the engine calls by name; the engine library does not define them.
// The program supplies them: the editor's are the object library zfaedit_hooks
// (tools/zfaedit/replace.cpp), which the editor and the tests that draw through
// it add to their link; a test or benchmark of the engine alone defines its own.
#pragma once
#include <cstdint>

// Memory for the engine's work tables; never null.
void* kmalloc(int32_t size);
// The pixels of a tile the engine is about to draw, or null; sets waloff.
// The engine asks for every tile it draws, so memory a purge took back since
// the last draw is never used.
uint8_t* loadtile(int32_t tile);
// Frame offset added to an animated tile's number; info is 0xC000 from rotatesprite.
int32_t animateoffs(int32_t tile, int32_t info);
// Shade table row for a visibility and a shade.
int32_t getpalookup(int32_t vis, int32_t shade);
// Fills palette, palookup and transluc; called at the end of initengine.
void loadpalette();
// Called regularly from drawing loops and page flips.
void faketimerhandler();
// Engine shutdown; the program calls it.
void uninitengine();

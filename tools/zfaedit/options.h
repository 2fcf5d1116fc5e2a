// Engine start-up for the editor.
#pragma once
#include <cstdint>

// Starts the engine (which loads the palettes) and binds the Gondra driver to its frame.
void InitEngine(int32_t mode, int32_t xres, int32_t yres);

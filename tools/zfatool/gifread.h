// Reading animated GIF files through giflib.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "import.h"

// The frames of the GIF as a viewer shows them, each drawn over what the
// frames before left. Pixels of a colour table equal to `pal` keep their
// indices; others are mapped to `pal` by colour (artMapColors), `inexact`
// counting the pixels drawn in a closest colour. False with the message
// (ending in a newline).
bool gifRead(const char* path, const std::vector<uint8_t>& pal, std::vector<IMPORT_FRAME>* frames,
             int64_t* inexact, std::string* message);

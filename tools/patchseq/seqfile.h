// Reading a SEQ file into the sequence buffer.
#pragma once
#include <cstdint>

// Builds the version 3 file of `path` in `seq` (kSeqBufferSize bytes) and
// returns its frame count; a file that cannot be read or converted safely
// ends the program with its message.
int seqLoad(const char* path, uint8_t* seq);

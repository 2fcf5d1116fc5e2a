/*
 * Fills the glyph table from an included list, eight bytes a code.
 */
#include "font8x8.h"

const uint8_t kFont8x8[128 * 8] = {
#include "font8x8.inc"
};

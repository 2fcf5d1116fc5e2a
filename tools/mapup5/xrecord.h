// Conversion of the extended sector, wall and sprite records from version 4 to 5.
#pragma once
#include "maprecord.h"

// Each fills the new record from the old one and moves the owner's words:
// the owner's previous type and second word go into the new record (sectors
// and sprites), then the owner's type word takes old bits 49-58.
void ConvertXSector(const XSECTOR4& old, XSECTOR& xsector, SECTOR& sector);
void ConvertXWall(const XWALL4& old, XWALL& xwall, WALL& wall);
void ConvertXSprite(const XSPRITE4& old, XSPRITE& xsprite, SPRITE& sprite);

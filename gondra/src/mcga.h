// The MCGA 320 x 200 chained 256-colour driver.
#pragma once
#include "gondra/gondra.h"

extern VGT gMCGA;

// The engine's hooks, supplied by the editor: memory from the resource heap,
// tiles from the tile store, the animation offsets and shade rows, shutdown.
#pragma once
#include "engine/hooks.h"

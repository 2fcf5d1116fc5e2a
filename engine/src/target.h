// The renderers rotatesprite chooses from: the portable one, which is the
// reference, and the vector kernels of each instruction set the CPU runs.
// All draw the same pixels.
#pragma once
#include <cstdint>
#include <vector>

inline constexpr int64_t kPortable = 0;

// kPortable first, then the kernels' instruction sets the CPU runs, best last.
std::vector<int64_t> engTargets();
const char* engTargetName(int64_t target);
// Draws with `target` (one of engTargets()) from now on; initengine picks the best.
void engUseTarget(int64_t target);

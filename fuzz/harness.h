// What every fuzz target shares. Each runs in a scratch folder of its own,
// its current directory, and starts a run with
//
//     fuzzArm();
//     if (setjmp(gFuzzEnd) == 0) { ... the program's reader ... }
//     fuzzDisarm();
//
// Where the program would end during the run (a reported error, a failed
// assertion, exit), control comes back from setjmp with a non-zero value, as
// from a program that ended with its message; the target then lets go of
// what the run held.
#pragma once
#include <csetjmp>
#include <cstddef>
#include <cstdint>

extern jmp_buf gFuzzEnd;

void fuzzArm();
void fuzzDisarm();

// Writes `data` as file `name` of the scratch folder.
void fuzzWriteFile(const char* name, const uint8_t* data, size_t size);

// A fresh resource heap of `size` bytes with an empty purge list (heap.cpp).
void fuzzNewHeap(int32_t size);

// File helpers and the heap size from the DPMI host.
#pragma once
#include <cstdint>

bool FileRead(int handle, void* buffer, int32_t size);
bool FileWrite(int handle, const void* buffer, int32_t size);
bool FileLoad(const char* name, void* buffer, int32_t size);
bool FileSave(const char* name, const void* buffer, int32_t size);
// Like FileSave, but written to a temporary file beside `name` and renamed over
// it only when complete, so a failure keeps the old file.
bool FileSaveReplacing(const char* name, const void* buffer, int32_t size);

// `path` is a buffer of kMaxPath characters; `ext` comes with its dot.
void AddExtension(char* path, const char* ext);
void ChangeExtension(char* path, const char* ext);

uint32_t dpmiDetermineMaxRealAlloc();

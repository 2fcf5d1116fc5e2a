// File helpers and the heap size from the DPMI host.
#pragma once
#include <cstdint>

#include "pc/writer.h"  // FileSaveReplacing, the one way to write a file

bool FileRead(int handle, void* buffer, int32_t size);
bool FileWrite(int handle, const void* buffer, int32_t size);
bool FileLoad(const char* name, void* buffer, int32_t size);
// `path` is a buffer of kMaxPath characters; `ext` comes with its dot. An
// extension that differs from `ext` only in case is kept: to DOS it is the
// same name, and on the host it still names the same file.
void AddExtension(char* path, const char* ext);
void ChangeExtension(char* path, const char* ext);

// Opens a batch of saves (FileBatchOpen) for a run over many files; an error
// that ends the program through its error handler commits the saves queued
// before it first, as they would be done by then in a run of single saves.
void OpenSaveBatch();

uint32_t dpmiDetermineMaxRealAlloc();

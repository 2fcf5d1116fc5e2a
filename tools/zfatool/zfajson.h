// The text form of an animation: the JSON `zfatool info --json` writes, read
// back into the very bytes of the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zfa.h"

// The layer flags the editor knows, by name, separated by `separator`.
std::string zfaFlagNames(int32_t flags, const char* separator, const char* quote);

// The text as a JSON string, quoted and escaped.
std::string zfaJsonString(const char* text);

// The animation as JSON. `fileVersion` is the version word the file holds;
// fields a version 2 file needs to come back byte for byte (its version word,
// stored duration, reserved bytes and unused layers that hold anything) are
// written when they differ from what a fresh save writes.
std::string zfaToJson(const ZFA& zfa, const char* path, int32_t fileVersion);

// The ZFA file the JSON describes; false with "LINE: what is wrong" in `message`.
bool zfaFromJson(const std::string& text, std::vector<uint8_t>* file, std::string* message);

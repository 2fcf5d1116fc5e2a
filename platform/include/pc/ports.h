// I/O ports of the virtual PC.
#pragma once
#include <cstdint>

uint8_t pcInp(uint16_t port);
void pcOutp(uint16_t port, uint8_t value);

// Tests watch the traffic: called for every access (isWrite, port, value).
using PcPortTrace = void (*)(bool isWrite, uint16_t port, uint8_t value);
void pcSetPortTrace(PcPortTrace trace);

// DPMI host of the virtual PC (interrupt 31h).
#pragma once
#include <cstdint>

#pragma pack(push, 1)
struct DPMI_MEMINFO {
    uint32_t LargestBlockAvail;
    uint32_t MaxUnlockedPages;
    uint32_t MaxLockablePages;
    uint32_t LinearAddrPages;
    uint32_t NumUnlockedPages;
    uint32_t NumFreePages;
    uint32_t TotalPhysicalPages;
    uint32_t FreeLinearPages;
    uint32_t PageFilePages;
    uint32_t Reserved[3];
};
#pragma pack(pop)
static_assert(sizeof(DPMI_MEMINFO) == 48);

// Memory the host reports (bytes): TORVE_DPMI_MEMORY, else 64 MiB.
uint32_t dpmiHostMemory();

// Lock (0600h) and unlock (0601h) a region of host memory; true on success.
// BX:CX cannot hold a 64-bit address, so these pass it as the buffer argument
// of int386x, which the host then takes instead of BX:CX (SI:DI stays the size).
bool dpmiLockRegion(const void* address, uint32_t size);
bool dpmiUnlockRegion(const void* address, uint32_t size);

// Regions locked through 0600h and not yet unlocked through 0601h.
struct DPMI_REGION {
    uintptr_t linear;
    uint32_t size;
};
int dpmiLockedCount();
bool dpmiIsLocked(uintptr_t linear, uint32_t size);

// DPMI host, interrupt 31h.
#include "pc/dpmi.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "pc/int386.h"
#include "pc/memory.h"

// One entry for each successful lock call, kept as a host address and a size. Duplicates stay
// separate, so a region locked twice needs two unlocks before it is gone.
static std::vector<DPMI_REGION> gLocked;

uint32_t dpmiHostMemory() {
    constexpr uint32_t kDefault = 64u << 20;
    const char* env = std::getenv("TORVE_DPMI_MEMORY");
    if (!env || !*env) return kDefault;
    char* end;
    errno = 0;
    unsigned long long bytes = std::strtoull(env, &end, 10);
    // strtoull accepts a minus sign and wraps the value, and it reports overflow only through
    // errno, which is why errno is cleared first. Trailing text such as "64M" also falls back to
    // 64 MiB.
    if (*end || errno || env[0] == '-' || bytes > UINT32_MAX) return kDefault;
    return uint32_t(bytes);
}

// Linear addresses below 1 MiB and host pointers to the same byte are one region.
static uintptr_t HostAddress(uintptr_t linear) {
    return reinterpret_cast<uintptr_t>(pcLinear(linear));
}

static void MemoryInfo(DPMI_MEMINFO& info) {
    // Page counts round down: 10000 bytes give 2 pages, while LargestBlockAvail keeps the full
    // 10000.
    const uint32_t bytes = dpmiHostMemory(), pages = bytes / 4096;
    info.LargestBlockAvail = bytes;
    info.MaxUnlockedPages = pages;
    info.MaxLockablePages = pages;
    info.LinearAddrPages = pages;
    info.NumUnlockedPages = pages;
    info.NumFreePages = pages;
    info.TotalPhysicalPages = pages;
    info.FreeLinearPages = pages;
    info.PageFilePages = 0;
    for (uint32_t& r : info.Reserved) r = 0xFFFFFFFF;  // DPMI: fields not supplied
}

// A failed call sets carry and leaves the error code in AX; callers test carry, as CallLock does.
static void Fail(REGS& regs, uint16_t code) {
    regs.w.ax = code;
    regs.x.cflag = 1;
}

void dpmiService(REGS& regs, void* buffer) {
    // 0600h/0601h: BX:CX linear address, SI:DI size; a 64-bit host address
    // does not fit BX:CX, so a non-null `buffer` is the address instead.
    const uintptr_t linear =
        buffer ? reinterpret_cast<uintptr_t>(buffer) : uintptr_t(regs.w.bx) << 16 | regs.w.cx;
    const uint32_t size = uint32_t(regs.w.si) << 16 | regs.w.di;
    switch (regs.w.ax) {
        case 0x0500:  // free memory information into ES:EDI
            if (!buffer) return Fail(regs, 0x8021);
            MemoryInfo(*static_cast<DPMI_MEMINFO*>(buffer));
            break;
        case 0x0600:  // lock linear region
            gLocked.push_back({HostAddress(linear), size});
            break;
        case 0x0601: {  // unlock linear region
            const uintptr_t host = HostAddress(linear);
            // Only an entry with the same start and size matches, so part of a locked region
            // cannot be unlocked. With duplicates the oldest entry goes.
            auto it = gLocked.begin();
            while (it != gLocked.end() && !(it->linear == host && it->size == size)) ++it;
            if (it == gLocked.end()) return Fail(regs, 0x8025);
            gLocked.erase(it);
            break;
        }
        default:
            return Fail(regs, 0x8001);
    }
    regs.x.cflag = 0;
}

static bool CallLock(uint16_t function, const void* address, uint32_t size) {
    REGS regs{};
    regs.w.ax = function;
    // The size is split over SI:DI as dpmiService joins it: 0x12345 becomes SI 0x0001 and DI
    // 0x2345.
    regs.w.si = uint16_t(size >> 16);
    regs.w.di = uint16_t(size);
    // A null address falls back to BX:CX, zero here, and so means linear address 0.
    int386x(0x31, &regs, &regs, const_cast<void*>(address));
    return regs.x.cflag == 0;
}

bool dpmiLockRegion(const void* address, uint32_t size) {
    return CallLock(0x0600, address, size);
}
bool dpmiUnlockRegion(const void* address, uint32_t size) {
    return CallLock(0x0601, address, size);
}

int dpmiLockedCount() {
    return int(gLocked.size());
}

bool dpmiIsLocked(uintptr_t linear, uint32_t size) {
    const uintptr_t host = HostAddress(linear);
    // One entry must cover the whole range; two adjacent entries do not add up. Subtracting
    // offsets avoids overflow at the top of the address space. With an entry at 0x1000 of size
    // 0x100, a query at 0x1080 passes for size 0x80 and fails for 0x81.
    for (const DPMI_REGION& r : gLocked)
        if (host >= r.linear && host - r.linear <= r.size && size <= r.size - (host - r.linear))
            return true;
    return false;
}

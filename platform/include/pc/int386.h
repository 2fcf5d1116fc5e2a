// Software interrupts of the virtual PC, in the form DOS extender code calls them.
#pragma once
#include <cstdint>

struct DWORDREGS {
    uint32_t eax, ebx, ecx, edx, esi, edi;
    uint32_t cflag;
};
struct WORDREGS {
    uint16_t ax, _1, bx, _2, cx, _3, dx, _4, si, _5, di, _6;
    uint32_t cflag;
};
struct BYTEREGS {
    uint8_t al, ah, _1[2], bl, bh, _2[2], cl, ch, _3[2], dl, dh, _4[2];
};
union REGS {
    DWORDREGS x;
    WORDREGS w;
    BYTEREGS h;
};

// Raises software interrupt `vector`; returns the resulting EAX. `buffer`
// stands for the ES:EDI buffer a few services fill (DPMI 0500h). A vector
// nothing answers leaves the registers as they were.
uint32_t int386(int vector, const REGS* in, REGS* out);
uint32_t int386x(int vector, const REGS* in, REGS* out, void* buffer);

// The services behind the vectors, one per device module.
void biosVideoService(REGS& regs);           // 10h
void dosService(REGS& regs);                 // 21h (06h direct console output)
void dpmiService(REGS& regs, void* buffer);  // 31h (0500h, 0600h, 0601h; see dpmi.h)

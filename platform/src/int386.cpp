/*
 * Sends a software interrupt to the service for its vector, working on a copy of the registers
 * that is written to `out` at the end; an unknown vector leaves them unchanged.
 */
#include "pc/int386.h"

uint32_t int386x(int vector, const REGS* in, REGS* out, void* buffer) {
    REGS regs = *in;  // `in` and `out` may be the same record
    switch (vector) {
        case 0x10:
            biosVideoService(regs);
            break;
        case 0x21:
            dosService(regs);
            break;
        case 0x31:
            dpmiService(regs, buffer);
            break;
        default:
            break;
    }
    *out = regs;
    return regs.x.eax;
}

uint32_t int386(int vector, const REGS* in, REGS* out) {
    return int386x(vector, in, out, nullptr);
}

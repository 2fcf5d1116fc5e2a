// The tables the editor's screen module loads from TORVE.RFF, for tests and
// benchmarks: three palettes, the fourteen shade tables in their slots, the
// translucency table and an identity gamma table.
#pragma once
#include <cstdint>
#include <vector>

#include "rffwrite.h"
#include "testutil.h"

// Row r of the shade table in slot s maps colour c to shade(s, r, c).
template <typename Shade>
std::vector<RFF_ENTRY> EngineTables(const Bytes& palette, Shade shade) {
    std::vector<RFF_ENTRY> set;
    for (const char* name : {"TORVE", "WATER", "BEAST"}) set.push_back({name, ".PAL", palette});
    const struct {
        const char* name;
        int slot;
    } plus[] = {
        {"NORMAL", 0},  {"FLAME", 9}, {"COLD", 10},   {"BEAST", 2},   {"GRAY", 5},
        {"GRAYISH", 6}, {"TOMMY", 3}, {"SPIDER1", 7}, {"SPIDER2", 8}, {"SPIDER3", 4},
        {"P0", 11},     {"P1", 12},   {"P2", 13},     {"P3", 14},
    };
    for (const auto& p : plus) {
        Bytes rows;
        for (int r = 0; r < 64; r++)
            for (int c = 0; c < 256; c++) rows.push_back(uint8_t(shade(p.slot, r, c)));
        set.push_back({p.name, ".PLU", rows});
    }
    set.push_back({"TRANS", ".TLU", Bytes(65536, 0)});
    Bytes gamma;
    for (int i = 0; i < 256; i++) gamma.push_back(uint8_t(i));
    set.push_back({"GAMMA", ".DAT", gamma});
    return set;
}

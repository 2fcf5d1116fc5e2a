// The folder the interactive editor starts in, small and made here: TORVE.RFF
// (game palette, shade, translucency and gamma tables), GUI.RFF (cursor and
// font, drawn by the demo's makegui) and TILES000.ART; and animations in memory.
#pragma once
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "artwriter.h"
#include "gamepal.h"
#include "rffwrite.h"
#include "testutil.h"
#include "zfa.h"

// Tile sizes of the fixture; tile 0 is empty, tile 2 has picture offsets (3, -2).
inline const ArtTile kEditorTiles[] = {
    {0, 0}, {16, 16}, {8, 24, (3 & 0xFF) << 8 | (-2 & 0xFF) << 16}, {32, 8}, {10, 10}, {4, 6},
};

inline Bytes EditorTorveRff() {
    uint8_t pal[768];
    MakeGamePalette(pal);
    std::vector<RFF_ENTRY> rff;
    for (const char* name : {"TORVE", "WATER", "BEAST"})
        rff.push_back({name, ".PAL", Bytes(pal, pal + 768)});
    Bytes plu(64 * 256);
    for (size_t i = 0; i < plu.size(); i++) plu[i] = uint8_t(i);
    for (const char* name : {"NORMAL", "FLAME", "COLD", "BEAST", "GRAY", "GRAYISH", "TOMMY",
                             "SPIDER1", "SPIDER2", "SPIDER3", "P0", "P1", "P2", "P3"})
        rff.push_back({name, ".PLU", plu});
    Bytes trans(65536);
    for (size_t i = 0; i < trans.size(); i++) trans[i] = uint8_t(i >> 8);
    rff.push_back({"TRANS", ".TLU", trans});
    Bytes gamma(256);
    for (size_t i = 0; i < gamma.size(); i++) gamma[i] = uint8_t(i);
    rff.push_back({"GAMMA", ".DAT", gamma});
    return rffBuild(rff);
}

// Writes the three files into `dir`; the ART file only `withArt`. `makegui`
// is the demo's program that draws the cursor and the font.
inline bool WriteEditorData(const std::string& dir, const std::string& makegui,
                            bool withArt = true) {
    TempDir art;
    if (RunProgram(makegui, {art.path()}, art.path()).status != 0) return false;
    WriteBytes(dir + "/GUI.RFF", rffBuild({{"MOUSE1", ".ZBM", ReadBytes(art / "MOUSE1.ZBM")},
                                           {"FONT1", ".ZFN", ReadBytes(art / "FONT1.ZFN")}}));
    WriteBytes(dir + "/TORVE.RFF", EditorTorveRff());
    if (withArt)
        WriteBytes(dir + "/TILES000.ART", MakeArt(0, std::vector<ArtTile>(std::begin(kEditorTiles),
                                                                          std::end(kEditorTiles))));
    return true;
}

// An animation as the editor holds it.
inline std::unique_ptr<ZFA> NewZfa() {
    auto z = std::make_unique<ZFA>();
    memset(static_cast<void*>(z.get()), 0, sizeof(ZFA));
    memcpy(z->signature, "ZFA\x1A", 4);
    z->version = 0x0200;
    z->ticksPerFrame = 5;
    z->x = 160;
    z->y = 100;
    return z;
}

inline Bytes ZfaBytes(const ZFA& z) {
    const auto* p = reinterpret_cast<const uint8_t*>(&z);
    return Bytes(p, p + sizeof(ZFA_HEADER) + sizeof(FRAME) * size_t(z.nFrames));
}

// A saved file read back; null when it is missing or its size is not that of its frames.
inline std::unique_ptr<ZFA> ReadZfa(const std::string& path) {
    const Bytes b = ReadBytes(path);
    if (b.size() < sizeof(ZFA_HEADER)) return nullptr;
    auto z = NewZfa();
    memcpy(static_cast<void*>(z.get()), b.data(), sizeof(ZFA_HEADER));
    if (z->nFrames < 0 || z->nFrames > kMaxFrames ||
        b.size() != sizeof(ZFA_HEADER) + sizeof(FRAME) * size_t(z->nFrames))
        return nullptr;
    memcpy(static_cast<void*>(z.get()), b.data(), b.size());
    return z;
}

inline TILE_FRAME Layer(int32_t id, int32_t x = 0, int32_t y = 0, int32_t zoom = 0x10000,
                        int32_t flags = 0) {
    TILE_FRAME t{};
    t.id = id;
    t.x = x;
    t.y = y;
    t.zoom = zoom;
    t.flags = flags;
    return t;
}

// Writes the demo animations: makezfa FOLDER. Three are version-1 files for
// the batch conversion; HALL.ZFA is a version-2 file using all eight layers,
// with triggers and a sound.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zfa.h"
#include "zfa1.h"

static bool Write(const std::string& path, int32_t length, int32_t x, int32_t y,
                  const std::vector<V1Span>& spans) {
    std::vector<uint8_t> bytes = MakeZfaV1(length, x, y, spans);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

static V1Span Span(int32_t start, int32_t end, int32_t tile, int32_t x, int32_t y,
                   int32_t flags = 0, int8_t shade = 0, uint8_t palookup = 0) {
    return {start, end, 0, tile, flags, x, y, shade, palookup};
}

static TILE_FRAME Layer(int32_t id, int32_t x, int32_t y, int32_t flags = 0, int8_t shade = 0,
                        int32_t zoom = 0x10000, int16_t angle = 0) {
    return {id, x, y, zoom, flags, shade, 0, angle};
}

// A hall with a door opening between two torches and a spark turning above.
static bool WriteHall(const std::string& path) {
    constexpr int32_t kFrames = 8;
    ZFA_HEADER header{};
    memcpy(header.signature, "ZFA\x1A", 4);
    header.version = 0x0200;
    header.nFrames = kFrames;
    header.ticksPerFrame = 10;
    header.duration = kFrames * header.ticksPerFrame;
    header.x = 160;
    header.y = 100;
    std::vector<FRAME> frames(kFrames);
    for (int32_t f = 0; f < kFrames; f++) {
        FRAME& frame = frames[f];
        frame = FRAME{};
        TILE_FRAME* l = frame.layers;
        l[0] = Layer(17, -160, -100, kFlagTopLeft);
        l[1] = Layer(6 + f, -16, 2, kFlagTopLeft, int8_t(f));
        l[2] = Layer(14, 0, 52, kFlagTranslucent, 8);
        l[3] = Layer(1, -70, 20);
        l[4] = Layer(2 + f % 4, -70, -8);
        l[5] = Layer(1, 70, 20);
        l[6] = Layer(2 + (f + 2) % 4, 70, -8, kFlagFlipX);
        l[7] = Layer(15, 64, -50, 0, 0, 0x10000 + f * 0x4000, int16_t(f * 128));
    }
    frames[0].triggerId = 7;
    frames[2].triggerId = 12;
    frames[2].soundId = frames[4].soundId = 1201;
    frames[2].volume = frames[4].volume = 200;
    frames[2].priority = frames[4].priority = 64;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = fwrite(&header, sizeof header, 1, file) == 1 &&
              fwrite(frames.data(), sizeof(FRAME), frames.size(), file) == frames.size();
    return fclose(file) == 0 && ok;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: makezfa FOLDER\n");
        return 1;
    }
    std::string dir = argv[1];
    // A torch: a flame cycling over a holder.
    std::vector<V1Span> torch{Span(0, 60, 1, 0, 20)};
    for (int i = 0; i < 12; i++) torch.push_back(Span(i * 5, i * 5 + 5, 2 + i % 4, 0, -8));
    // A door opening, its shadow fading with shade.
    std::vector<V1Span> door;
    for (int i = 0; i < 8; i++)
        door.push_back(Span(i * 10, i * 10 + 10, 6 + i, 0, 0, 0x10, int8_t(i * 4)));
    door.push_back(Span(0, 80, 14, 4, 30, 0x01, 8, 1));
    // A spark with a record that is not a tile (skipped by the conversion).
    std::vector<V1Span> spark{Span(0, 15, 15, 0, 0), Span(5, 15, 16, 3, -3, 0x04)};
    V1Span sound = Span(0, 5, 0, 0, 0);
    sound.kind = 1;
    spark.push_back(sound);

    bool ok = Write(dir + "/TORCH.ZFA", 60, 160, 120, torch) &&
              Write(dir + "/DOOR.ZFA", 82, 100, 100, door) &&
              Write(dir + "/SPARK.ZFA", 15, 200, 50, spark) && WriteHall(dir + "/HALL.ZFA");
    if (!ok) {
        fprintf(stderr, "makezfa: cannot write to %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

// Writes a few version-1 animations for the demo: makezfa FOLDER
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
    for (int i = 0; i < 8; i++) door.push_back(Span(i * 10, i * 10 + 10, 6 + i, 0, 0, 0x10, int8_t(i * 4)));
    door.push_back(Span(0, 80, 14, 4, 30, 0x01, 8, 1));
    // A spark with a record that is not a tile (skipped by the conversion).
    std::vector<V1Span> spark{Span(0, 15, 15, 0, 0), Span(5, 15, 16, 3, -3, 0x04)};
    V1Span sound = Span(0, 5, 0, 0, 0);
    sound.kind = 1;
    spark.push_back(sound);

    bool ok = Write(dir + "/TORCH.ZFA", 60, 160, 120, torch) &&
              Write(dir + "/DOOR.ZFA", 82, 100, 100, door) &&
              Write(dir + "/SPARK.ZFA", 15, 200, 50, spark);
    if (!ok) {
        fprintf(stderr, "makezfa: cannot write to %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

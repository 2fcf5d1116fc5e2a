/*
 * Turns a list of timed pictures into new tiles and the bytes of a ZFA file. importBuild settles
 * the ticks per frame, cuts each new picture to a tile with Cut, and repeats the resulting
 * one-layer frame until it covers the picture's delay. A picture equal to the one before reuses
 * its tile and layer. The header and the frames are put together last, after the limits on frames
 * and tile numbers have passed, so `zfa` is untouched on failure while `tiles` may already be
 * filled.
 */
#include "import.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "cli.h"
#include "engine/art.h"
#include "zfa.h"

// Ticks of the 120 Hz clock for a delay in hundredths of a second, rounded.
static int32_t DelayTicks(int32_t delay) {
    // Adding 50 rounds to the nearest tick: 3 hundredths are 3.6 ticks, and (360 + 50) / 100 gives
    // 4.
    return (delay * 120 + 50) / 100;
}

// The ticks of the most common delay (the shortest among equals), at least 1.
// Delays within a hundredth of it count too, by their mean: a writer that
// rounds each frame's end to hundredths alternates between neighbours.
static int32_t CommonTicks(const std::vector<IMPORT_FRAME>& frames) {
    std::map<int32_t, int32_t> count;
    for (const IMPORT_FRAME& f : frames) count[f.delay]++;
    int32_t best = 0, most = 0;
    // The map runs from the shortest delay up and only a larger count replaces the best, which is
    // what keeps the shortest among equals.
    for (const auto& [delay, n] : count)
        if (n > most) best = delay, most = n;
    int64_t sum = 0, n = 0;
    for (const auto& [delay, k] : count)
        if (std::abs(delay - best) <= 1) sum += int64_t(delay) * k, n += k;
    // Rounds the mean in one division. Delays 2, 3, 2, 3 have best 2, sum 10 and n 4, so (1200 +
    // 200) / 400 gives 3 ticks, where 2 alone would give 2. `frames` must not be empty, or n would
    // be 0; importBuild calls this only when some delay is above 0.
    return int32_t(std::max<int64_t>(1, (sum * 120 + n * 50) / (n * 100)));
}

// The tile of a picture's drawn pixels and the layer that puts its hot spot
// (hx, hy) on the origin: the picture offsets place the hot spot where they
// can, the layer's x, y the rest.
static bool Cut(const PICTURE& p, int32_t hx, int32_t hy, TILE* tile, TILE_FRAME* layer) {
    // The box starts inside out, so the first drawn pixel sets all four sides. Its right and
    // bottom are exclusive.
    int32_t x0 = p.width, y0 = p.height, x1 = 0, y1 = 0;
    for (int32_t y = 0; y < p.height; y++)
        for (int32_t x = 0; x < p.width; x++)
            if (p.pixels[size_t(y) * size_t(p.width) + size_t(x)] != 255) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1);
                y1 = std::max(y1, y + 1);
            }
    // A drawn pixel makes x1 at least 1, so 0 means an empty picture; `tile` and `layer` are then
    // left as they came.
    if (x1 == 0) return false;
    const int32_t w = x1 - x0, h = y1 - y0;
    tile->w = int16_t(w);
    tile->h = int16_t(h);
    tile->pixels.resize(size_t(w) * size_t(h));
    // Tile pixels are stored column by column, picture pixels row by row.
    for (int32_t x = 0; x < w; x++)
        for (int32_t y = 0; y < h; y++)
            tile->pixels[size_t(x) * size_t(h) + size_t(y)] =
                p.pixels[size_t(y0 + y) * size_t(p.width) + size_t(x0 + x)];
    const int32_t tx = hx - x0, ty = hy - y0;  // the hot spot in the tile
    // The offsets count from the tile's middle and are held to -128..127. For a hot spot at the
    // bottom of a tile 300 high, ty is 300 and ty - h / 2 is 150; yoff becomes 127 and the layer's
    // y 150 + 127 - 300 = -23, which makes up the rest.
    const int32_t xoff = std::clamp(tx - w / 2, -128, 127),
                  yoff = std::clamp(ty - h / 2, -128, 127);
    tile->anm = picanmMake(0, PA_NONE, xoff, yoff, 0);
    *layer = TILE_FRAME{0, w / 2 + xoff - tx, h / 2 + yoff - ty, 0x10000, 0, 0, 0, 0};
    return true;
}

bool importBuild(const std::vector<IMPORT_FRAME>& frames, const IMPORT_OPTIONS& options,
                 std::vector<TILE>* tiles, std::vector<uint8_t>* zfa, std::string* message) {
    const bool delays = std::any_of(frames.begin(), frames.end(),
                                    [](const IMPORT_FRAME& f) { return f.delay > 0; });
    const int32_t ticks = options.ticks ? options.ticks : delays ? CommonTicks(frames) : 5;
    std::vector<FRAME> shown;
    tiles->clear();
    const PICTURE* last = nullptr;
    TILE_FRAME layer{};
    for (const IMPORT_FRAME& f : frames) {
        const PICTURE& p = f.picture;
        if (p.width > 32767 || p.height > 32767) {
            *message = cliFormat("A picture of %i x %i is larger than a tile (32767 x 32767)\n",
                                 int(p.width), int(p.height));
            return false;
        }
        if (options.hotspot == HS_SCREEN && (p.width != 320 || p.height != 200)) {
            *message = cliFormat("A picture of %i x %i is not a 320 x 200 screen\n", int(p.width),
                                 int(p.height));
            return false;
        }
        // Only the picture directly before is compared, so one that returns later gets a second
        // tile.
        const bool same =
            last && last->width == p.width && last->height == p.height && last->pixels == p.pixels;
        if (!same) {
            const int32_t hx = options.hotspot == HS_SCREEN  ? options.originX
                               : options.hotspot == HS_POINT ? options.hotX
                                                             : p.width / 2;
            const int32_t hy = options.hotspot == HS_SCREEN   ? options.originY
                               : options.hotspot == HS_POINT  ? options.hotY
                               : options.hotspot == HS_CENTER ? p.height / 2
                                                              : p.height;
            TILE tile;
            // When Cut finds nothing drawn, this empty layer stays and the frame shows no tile,
            // yet it still takes up its time.
            layer = {};
            if (Cut(p, hx, hy, &tile, &layer)) {
                layer.id = options.first + int32_t(tiles->size());
                tiles->push_back(std::move(tile));
            }
        }
        last = &p;
        FRAME frame{};
        frame.layers[0] = layer;
        // The delay in frames, rounded, but at least one so that no picture is lost. With 5 ticks
        // per frame, a delay of 10 is 12 ticks and gives (12 + 2) / 5 = 2 frames.
        const int32_t repeats =
            f.delay > 0 ? std::max(1, (DelayTicks(f.delay) + ticks / 2) / ticks) : 1;
        // Stops one frame past the limit: enough for the check below to notice, without letting a
        // long delay fill the memory.
        for (int32_t r = 0; r < repeats && shown.size() <= size_t(kMaxFrames); r++)
            shown.push_back(frame);
    }
    if (shown.size() > size_t(kMaxFrames)) {
        *message =
            cliFormat("More than %i frames: more than an animation holds\n", int(kMaxFrames));
        return false;
    }
    // Computed in 64 bits so that a large first tile number cannot wrap round and pass the check.
    const int64_t end = int64_t(options.first) + int64_t(tiles->size()) - 1;
    if (!tiles->empty() && end >= kMaxTiles) {
        *message = cliFormat("Tiles %i..%lli lie outside 0..%i\n", int(options.first),
                             static_cast<long long>(end), int(kMaxTiles - 1));
        return false;
    }
    ZFA_HEADER h{};
    std::memcpy(h.signature, "ZFA\x1A", 4);
    h.version = 0x0200;
    h.nFrames = int32_t(shown.size());
    h.ticksPerFrame = ticks;
    h.duration = h.nFrames * ticks;
    h.x = options.originX;
    h.y = options.originY;
    zfa->resize(sizeof h + shown.size() * sizeof(FRAME));
    std::memcpy(zfa->data(), &h, sizeof h);
    std::memcpy(zfa->data() + sizeof h, shown.data(), shown.size() * sizeof(FRAME));
    return true;
}

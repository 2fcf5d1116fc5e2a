// The sprite renderer: any zoom and angle, mirrored, clipped, through the
// shade and translucency tables.
//
// Every screen pixel whose centre falls inside the turned and zoomed tile is
// drawn with the tile pixel under that centre. Tile positions are 16.16 and
// step exactly by the same amounts along a row and from row to row, so the
// span of a row can be found exactly and no pixel outside the tile is read.
#include <algorithm>
#include <cmath>

#include "engine/art.h"
#include "engine/build.h"
#include "engine/hooks.h"
#include "internal.h"
#include "render.h"
#include "kernels.h"
#include "target.h"

namespace {

enum : int { kMask = 1, kTrans = 2, kRev = 4 };

// The tile, shade row and translucency table of a draw, held by value so
// that the kernels keep them in registers across their stores.
struct Pen {
    const uint8_t* pic;
    const uint8_t* shade;
    const uint8_t* trans;
    int32_t h;
};

template <int kMode>
inline void Plot(uint8_t* d, uint8_t s, Pen pen) {
    uint8_t c = pen.shade[s];
    if (kMode & kTrans) {
        if ((kMode & kMask) && s == 255) return;
        c = (kMode & kRev) ? pen.trans[c * 256 + *d] : pen.trans[*d * 256 + c];
    } else if (kMode & kMask) {
        c = s == 255 ? *d : c;  // a select, not a branch, where the compiler can
    }
    *d = c;
}

template <int kMode>
void DrawSpan(uint8_t* d, int32_t n, int64_t u, int64_t v, int64_t du, int64_t dv, Pen pen) {
    for (int32_t i = 0; i < n; i++) {
        Plot<kMode>(d + i, pen.pic[int32_t(u >> 16) * pen.h + int32_t(v >> 16)], pen);
        u += du;
        v += dv;
    }
}

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int64_t RoundDiv(int64_t a, int64_t b) {  // b > 0
    return FloorDiv(2 * a + b, 2 * b);
}

// 1 / step, or 0 for a zero step.
double Inverse(int64_t step) {
    return step ? 1.0 / double(step) : 0;
}

// Narrows [lo, hi] to the t with 0 <= base + t * step < limit. `inv` is
// 1 / step; its estimate is made exact by stepping.
void Narrow(int64_t base, int64_t step, double inv, int64_t limit, int64_t& lo, int64_t& hi) {
    if (lo > hi) return;
    if (step == 0) {
        if (base < 0 || base >= limit) hi = lo - 1;
        return;
    }
    if (step == 65536 || step == -65536) {  // one pixel a step: exact by shifts
        const int64_t below = base >> 16, above = (limit - 1 - base) >> 16;
        lo = std::max(lo, step > 0 ? -below : -above);
        hi = std::min(hi, step > 0 ? above : below);
        return;
    }
    auto at = [&](int64_t t) { return base + t * step; };
    auto guess = [&](int64_t target, int64_t min, int64_t max) {
        double t = std::floor(double(target - base) * inv);
        return int64_t(std::clamp(t, double(min), double(max)));
    };
    int64_t first, last;
    if (step > 0) {
        first = guess(0, lo, hi + 1);
        last = guess(limit - 1, lo - 1, hi);
        while (first > lo && at(first - 1) >= 0) first--;
        while (first <= hi && at(first) < 0) first++;
        while (last < hi && at(last + 1) < limit) last++;
        while (last >= lo && at(last) >= limit) last--;
    } else {
        first = guess(limit - 1, lo, hi + 1);
        last = guess(0, lo - 1, hi);
        while (first > lo && at(first - 1) < limit) first--;
        while (first <= hi && at(first) >= limit) first++;
        while (last < hi && at(last + 1) >= 0) last++;
        while (last >= lo && at(last) < 0) last--;
    }
    lo = first;
    hi = last;
}

// Calls span(screen, count, u, v) for the part of every screen row of the
// draw that falls inside the tile.
template <typename Span>
void ForEachSpan(uint8_t* base, const Layout& l, Span span) {
    const double invU = Inverse(l.dudx), invV = Inverse(l.dvdx);
    int64_t u = l.u0, v = l.v0;
    for (int32_t y = l.y0; y <= l.y1; y++, u += l.dudy, v += l.dvdy) {
        int64_t lo = 0, hi = l.x1 - l.x0;
        Narrow(u, l.dudx, invU, l.limitU, lo, hi);
        Narrow(v, l.dvdx, invV, l.limitV, lo, hi);
        if (lo > hi) continue;
        span(base + int64_t(y) * l.pitch + l.x0 + lo, int32_t(hi - lo + 1), u + lo * l.dudx,
             v + lo * l.dvdx);
    }
}

template <int kMode>
void DrawRows(uint8_t* base, const Layout& l, const Source& src) {
    const Pen pen{src.pic, src.shade, src.trans, src.h};
    ForEachSpan(base, l, [&](uint8_t* d, int32_t n, int64_t u, int64_t v) {
        DrawSpan<kMode>(d, n, u, v, l.dudx, l.dvdx, pen);
    });
}

// kN adjacent screen columns from p on, each of the tile column cols[k],
// row t from tile row at[t].
template <int kMode, int kN>
void DrawColumnGroup(uint8_t* p, int32_t pitch, int32_t rows, const int32_t* at,
                     const uint8_t* const* cols, Pen pen) {
    for (int32_t t = 0; t < rows; t++, p += pitch) {
        const int32_t v = at[t];
        for (int k = 0; k < kN; k++) Plot<kMode>(p + k, cols[k][v], pen);
    }
}

// An unturned draw (no turn or a half turn, either mirroring): a screen
// column shows one tile column and a screen row one tile row, so the tile
// row of each screen row is found once and four columns go down together.
template <int kMode>
void DrawColumns(uint8_t* base, const Layout& l, const Source& src) {
    int64_t lo = 0, hi = l.x1 - l.x0, top = 0, bottom = l.y1 - l.y0;
    Narrow(l.u0, l.dudx, Inverse(l.dudx), l.limitU, lo, hi);
    Narrow(l.v0, l.dvdy, Inverse(l.dvdy), l.limitV, top, bottom);
    if (lo > hi || top > bottom) return;
    const int32_t rows = int32_t(bottom - top + 1);
    int32_t at[kMaxYDim];
    int64_t v = l.v0 + top * l.dvdy;
    for (int32_t t = 0; t < rows; t++, v += l.dvdy) at[t] = int32_t(v >> 16);

    const Pen pen{src.pic, src.shade, src.trans, src.h};
    const int32_t pitch = l.pitch;
    uint8_t* d = base + int64_t(l.y0 + top) * pitch + l.x0;
    int64_t u = l.u0 + lo * l.dudx;
    for (int64_t x = lo; x <= hi;) {
        const uint8_t* cols[4];
        const int n = hi - x >= 3 ? 4 : 1;
        for (int k = 0; k < n; k++, u += l.dudx) cols[k] = pen.pic + int32_t(u >> 16) * pen.h;
        if (n == 4)
            DrawColumnGroup<kMode, 4>(d + x, pitch, rows, at, cols, pen);
        else
            DrawColumnGroup<kMode, 1>(d + x, pitch, rows, at, cols, pen);
        x += n;
    }
}

template <int kMode>
void DrawPortable(uint8_t* base, const Layout& l, const Source& src) {
    if (l.dudy == 0 && l.dvdx == 0)
        DrawColumns<kMode>(base, l, src);
    else
        DrawRows<kMode>(base, l, src);
}

// By translucency (a Blend) and transparency.
constexpr Render kDraw[3][2] = {
    {DrawPortable<0>, DrawPortable<kMask>},
    {DrawPortable<kTrans>, DrawPortable<kTrans | kMask>},
    {DrawPortable<kTrans | kRev>, DrawPortable<kTrans | kRev | kMask>},
};

int64_t Floor16(int64_t v) {
    return v >> 16;
}

// The narrowest draw the kernels copy: the portable code draws narrower ones
// faster (measured on 8 and 16 pixels; 32 are faster in the kernels).
constexpr int32_t kShortestLine = 32;

// A draw whose screen rows run along tile rows (no turn or a half turn) or
// along tile columns (a quarter turn) with steps of at most one pixel: every
// row is the same span of one line. Tile columns are read as they are; tile
// rows one to one are turned into screen rows in registers, and otherwise
// the part of the tile in view is first turned into rows in the scratch.
// False when the steps are larger, the draw narrow or that part does not fit
// the scratch.
bool DrawLines(uint8_t* base, const Layout& l, const Source& src) {
    const bool tileRows = l.dvdx == 0;  // else tile columns: dudx == 0
    const int64_t s0 = tileRows ? l.u0 : l.v0, ds = tileRows ? l.dudx : l.dvdx;  // along a row
    const int64_t p0 = tileRows ? l.v0 : l.u0, dp = tileRows ? l.dvdy : l.dudy;  // down the rows
    // The kernel reads 16 bytes of a line at a time.
    if (std::abs(ds) > 65536 || (!tileRows && src.h < 16)) return false;
    if (l.x1 - l.x0 + 1 < kShortestLine) return false;
    int64_t lo = 0, hi = l.x1 - l.x0, top = 0, bottom = l.y1 - l.y0;
    Narrow(s0, ds, Inverse(ds), tileRows ? l.limitU : l.limitV, lo, hi);
    Narrow(p0, dp, Inverse(dp), tileRows ? l.limitV : l.limitU, top, bottom);
    if (lo > hi || top > bottom) return true;

    const int32_t pitch = l.pitch;
    uint8_t* d = base + int64_t(l.y0 + top) * pitch + l.x0 + lo;
    const int32_t n = int32_t(hi - lo + 1), rows = int32_t(bottom - top + 1);
    const int64_t sFirst = s0 + lo * ds, pFirst = p0 + top * dp;
    if (!tileRows) {
        kernelLineRows(d, pitch, rows, n, src.pic, nullptr, src.h, pFirst, dp, src.h, sFirst, ds,
                       src);
        return true;
    }
    if (std::abs(ds) == 65536 && std::abs(dp) == 65536) {
        const int32_t u = int32_t(Floor16(sFirst)), v = int32_t(Floor16(pFirst)),
                      du = ds > 0 ? 1 : -1;
        if (dp > 0)
            kernelCopyRows(d, pitch, rows, n, src, u, du, v);
        else  // from the bottom row, which holds the lowest tile row
            kernelCopyRows(d + int64_t(rows - 1) * pitch, -pitch, rows, n, src, u, du,
                           v - rows + 1);
        return true;
    }
    const int64_t ua = Floor16(sFirst), ub = Floor16(sFirst + (n - 1) * ds);
    const int64_t va = Floor16(pFirst), vb = Floor16(pFirst + (rows - 1) * dp);
    const int32_t u0 = int32_t(std::min(ua, ub)), cols = int32_t(std::max(ua, ub) - u0 + 1);
    const int32_t v0 = int32_t(std::min(va, vb)), lines = int32_t(std::max(va, vb) - v0 + 1);
    const int32_t stride = (cols + 63) & ~63;
    if (int64_t(stride) * ((lines + 15) & ~15) > engScratchSize) return false;
    uint8_t* const shaded = engScratch + engScratchSize;
    kernelTranspose(engScratch, shaded, stride, src, u0, cols, v0, lines);
    kernelLineRows(d, pitch, rows, n, engScratch, shaded, stride, pFirst - int64_t(v0) * 65536, dp,
                   cols, sFirst - int64_t(u0) * 65536, ds, src);
    return true;
}

// The vector renderer: rows along the tile's rows or columns are copied
// through byte shuffles, turned draws go in blocks picked from the tile, and
// the rest (shrunk unturned draws among them) by the portable code.
void DrawKernels(uint8_t* base, const Layout& l, const Source& src) {
    const bool lines = (l.dvdx == 0 && l.dudy == 0) || (l.dudx == 0 && l.dvdy == 0);
    if (lines ? !DrawLines(base, l, src) : !kernelBlocks(base, l, src))
        kDraw[src.blend][src.mask](base, l, src);
}

// The screen rows and columns and the tile stepping of a draw; false when
// nothing of it can be on screen.
bool MakeLayout(Layout& l, int32_t sx, int32_t sy, int32_t z, int32_t ang, int32_t tile,
                uint8_t dastat, int32_t cx1, int32_t cy1, int32_t cx2, int32_t cy2) {
    const int32_t w = tilesizx[tile], h = tilesizy[tile];

    // Screen position (16.16) and the scale of the 320 x 200 space, as fractions.
    int64_t px = sx, py = sy, kxn = 1, kxd = 1, kyn = 1, kyd = 1;
    if (dastat & RS_SCALE) {
        kyn = ydim;
        kyd = 200;
        py = FloorDiv(int64_t(sy) * ydim, 200);
        if (dastat & RS_FULLWIDTH) {
            kxn = xdim;
            kxd = 320;
            px = FloorDiv(int64_t(sx) * xdim, 320);
        } else {
            kxn = ydim;
            kxd = 200;
            px = int64_t(xdim) * 32768 + FloorDiv((int64_t(sx) - 160 * 65536) * ydim, 200);
        }
    }

    int32_t hx = 0, hy = 0;
    if (!(dastat & RS_TOPLEFT)) {
        hx = w / 2 + picanmXOffset(picanm[tile]);
        hy = h / 2 + picanmYOffset(picanm[tile]);
    }

    // Tile steps per screen pixel: the inverse of scale, zoom, turn and mirror.
    const int64_t s30 = engSinTable[ang], c30 = engSinTable[(ang + 512) & 2047];
    const int64_t m = (dastat & RS_YFLIP) ? -1 : 1;
    // Unscaled and unturned or half turned: steps of one pixel, the corners
    // whole pixels from the position.
    const bool unit = !(dastat & RS_SCALE) && z == 65536 && (ang & 1023) == 0;
    int64_t xmin, xmax, ymin, ymax;  // the corners' bounding box, whole pixels out
    if (unit) {
        const int64_t sign = ang ? -1 : 1;
        l.dudx = sign * 65536;
        l.dudy = l.dvdx = 0;
        l.dvdy = sign * m * 65536;
        const int64_t left = px - l.dudx * hx, right = px + l.dudx * (w - hx);
        const int64_t top = py - l.dvdy * hy, bottom = py + l.dvdy * (h - hy);
        xmin = std::min(left, right) >> 16;
        xmax = -(-std::max(left, right) >> 16);
        ymin = std::min(top, bottom) >> 16;
        ymax = -(-std::max(top, bottom) >> 16);
    } else {
        l.dudx = RoundDiv(c30 * kxd * 4, kxn * z);
        l.dudy = RoundDiv(s30 * kyd * 4, kyn * z);
        l.dvdx = -m * RoundDiv(s30 * kxd * 4, kxn * z);
        l.dvdy = m * RoundDiv(c30 * kyd * 4, kyn * z);
        const double det = double(l.dudx) * double(l.dvdy) - double(l.dudy) * double(l.dvdx);
        if (det == 0) return false;
        double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
        for (int corner = 0; corner < 4; corner++) {
            double du = ((corner & 1) ? w - hx : -hx) * 65536.0;
            double dv = ((corner & 2) ? h - hy : -hy) * 65536.0;
            double x = px / 65536.0 + (double(l.dvdy) * du - double(l.dudy) * dv) / det;
            double y = py / 65536.0 + (double(l.dudx) * dv - double(l.dvdx) * du) / det;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
        // Far outside the screen either way; the clamps below bring it back.
        auto whole = [](double v) { return int64_t(std::clamp(v, -1e15, 1e15)); };
        xmin = whole(std::floor(x0));
        xmax = whole(std::ceil(x1));
        ymin = whole(std::floor(y0));
        ymax = whole(std::ceil(y1));
    }

    // The box one pixel wider all round, within the window.
    l.x0 = int32_t(std::clamp<int64_t>(xmin - 1, cx1, int64_t(cx2) + 1));
    l.x1 = int32_t(std::clamp<int64_t>(xmax + 1, int64_t(cx1) - 1, cx2));
    l.y0 = int32_t(std::clamp<int64_t>(ymin - 1, cy1, int64_t(cy2) + 1));
    l.y1 = int32_t(std::clamp<int64_t>(ymax + 1, int64_t(cy1) - 1, cy2));
    if (l.x0 > l.x1 || l.y0 > l.y1) return false;
    l.pitch = ylookup[1];

    const int64_t xs = int64_t(l.x0) * 65536 + 32768 - px;
    const int64_t ys = int64_t(l.y0) * 65536 + 32768 - py;
    if (unit) {  // steps of one pixel: the products shifted down are the offsets
        l.u0 = int64_t(hx) * 65536 + (l.dudx > 0 ? xs : -xs);
        l.v0 = int64_t(hy) * 65536 + (l.dvdy > 0 ? ys : -ys);
    } else {
        auto shr16 = [](__int128 v) { return int64_t(v >> 16); };
        l.u0 = int64_t(hx) * 65536 + shr16(__int128(l.dudx) * xs + __int128(l.dudy) * ys);
        l.v0 = int64_t(hy) * 65536 + shr16(__int128(l.dvdx) * xs + __int128(l.dvdy) * ys);
    }
    l.limitU = int64_t(w) * 65536;
    l.limitV = int64_t(h) * 65536;
    return true;
}

// The renderer chosen; translucent draws only where the kernels blend faster.
void Draw(uint8_t* base, const Layout& l, const Source& src) {
    if (engTarget != kPortable && (src.blend == kOpaque || kernelBlends()))
        DrawKernels(base, l, src);
    else
        kDraw[src.blend][src.mask](base, l, src);
}

}  // namespace

void rotatesprite(int32_t sx, int32_t sy, int32_t z, int16_t a, int16_t picnum, int8_t dashade,
                  uint8_t dapalnum, uint8_t dastat, int32_t cx1, int32_t cy1, int32_t cx2,
                  int32_t cy2) {
    if (z <= 16) return;
    cx1 = std::max(cx1, 0);
    cy1 = std::max(cy1, 0);
    cx2 = std::min(cx2, xdim - 1);
    cy2 = std::min(cy2, ydim - 1);
    if (cx1 > cx2 || cy1 > cy2) return;

    int32_t tile = picnum;
    if (tile < 0 || tile >= kMaxTiles) return;
    if (picanmType(picanm[tile]) != PA_NONE) {
        tile += animateoffs(tile, 0xC000);
        if (tile < 0 || tile >= kMaxTiles) return;
    }
    if (tilesizx[tile] <= 0 || tilesizy[tile] <= 0) return;

    const uint8_t* table = palookup[dapalnum] ? palookup[dapalnum] : palookup[0];
    if (!table) return;
    Layout layout;
    if (!MakeLayout(layout, sx, sy, z, a & 2047, tile, dastat, cx1, cy1, cx2, cy2)) return;

    const uint8_t* pic = loadtile(tile);
    if (!pic) return;
    gotpic[tile >> 3] |= uint8_t(1 << (tile & 7));

    int32_t row = getpalookup(0, dashade);
    row = std::clamp(row, 0, std::max(numpalookups, 1) - 1);
    const int blend =
        (dastat & RS_TRANS) && engTransTable ? (dastat & RS_TRANSREV ? kUnder : kOver) : kOpaque;
    const Source src{pic,           tilesizx[tile], tilesizy[tile],       table + row * 256,
                     engTransTable, blend,          !(dastat & RS_NOMASK)};
    if (dastat & RS_ALLPAGES) {
        for (int32_t p = 0; p < numpages; p++) Draw(engPages[p], layout, src);
    } else {
        Draw(reinterpret_cast<uint8_t*>(frameplace), layout, src);
    }
}

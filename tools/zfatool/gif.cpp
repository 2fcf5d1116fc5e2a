#include "gif.h"

#include <algorithm>
#include <cstring>

#include "toolkit/misc.h"

std::vector<int32_t> gifDelays(int32_t frames, int32_t ticksPerFrame) {
    // The end of frame i at (i + 1) x ticksPerFrame / 120 s, rounded half up.
    auto end = [&](int64_t i) { return (i * ticksPerFrame * 100 + 60) / 120; };
    std::vector<int32_t> delays;
    for (int32_t i = 0; i < frames; i++) delays.push_back(int32_t(end(i + 1) - end(i)));
    return delays;
}

namespace {

using Bytes = std::vector<uint8_t>;

// LZW codes packed from the low bit up, in sub-blocks of at most 255 bytes.
class CodeWriter {
public:
    explicit CodeWriter(Bytes& out) : out_(out) {}
    void Put(uint32_t code, int bits) {
        acc_ |= uint64_t(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            Byte(uint8_t(acc_));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    void Finish() {
        if (count_ > 0) Byte(uint8_t(acc_));
        if (!block_.empty()) Flush();
        out_.push_back(0);
    }

private:
    void Byte(uint8_t b) {
        block_.push_back(b);
        if (block_.size() == 255) Flush();
    }
    void Flush() {
        out_.push_back(uint8_t(block_.size()));
        out_.insert(out_.end(), block_.begin(), block_.end());
        block_.clear();
    }
    Bytes& out_;
    Bytes block_;
    uint64_t acc_ = 0;
    int count_ = 0;
};

// The image data of `n` pixels of values below 1 << minBits: the code size byte,
// then the LZW codes, restarting the table when it is full.
void Compress(const uint8_t* pixels, size_t n, int minBits, Bytes& out) {
    constexpr int kMaxCode = 4095;
    constexpr size_t kSlots = 8192;  // twice the codes: short probe runs
    std::vector<int32_t> keys(kSlots), codes(kSlots);
    const uint32_t clear = 1u << minBits, end = clear + 1;
    uint32_t next = 0;
    int bits = 0;
    CodeWriter w(out);
    auto reset = [&] {
        std::fill(keys.begin(), keys.end(), -1);
        next = end + 1;
        bits = minBits + 1;
    };
    out.push_back(uint8_t(minBits));
    reset();
    w.Put(clear, bits);
    uint32_t prefix = pixels[0];
    for (size_t i = 1; i < n; i++) {
        const int32_t key = int32_t(prefix << 8 | pixels[i]);
        size_t slot = (uint32_t(key) * 2654435761u >> 19) & (kSlots - 1);
        while (keys[slot] != -1 && keys[slot] != key) slot = (slot + 1) & (kSlots - 1);
        if (keys[slot] == key) {
            prefix = uint32_t(codes[slot]);
            continue;
        }
        w.Put(prefix, bits);
        if (next <= kMaxCode) {
            keys[slot] = key;
            codes[slot] = int32_t(next);
            if (next == (1u << bits) && bits < 12) bits++;
            next++;
        } else {
            w.Put(clear, bits);
            reset();
        }
        prefix = pixels[i];
    }
    w.Put(prefix, bits);
    w.Put(end, bits);
    w.Finish();
}

struct Rect {
    int32_t x0, y0, x1, y1;  // half-open; empty when x0 >= x1
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    void Add(int32_t x, int32_t y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x + 1);
        y1 = std::max(y1, y + 1);
    }
    void Add(const Rect& r) {
        if (r.Empty()) return;
        Add(r.x0, r.y0);
        Add(r.x1 - 1, r.y1 - 1);
    }
};
constexpr Rect kNone{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

// How each frame is drawn over what the previous ones left.
struct Plan {
    Rect rect;
    bool clearAfter;  // disposal to background: the rectangle becomes transparent
};

// The canvas of a decoder: colour-table indices, `kUnset` before the first frame.
constexpr int16_t kUnset = -1;

class Encoder {
public:
    Encoder(const std::vector<PICTURE>& frames, const std::vector<uint8_t>& palette,
            int32_t transparent)
        : frames_(frames), w_(frames[0].width), h_(frames[0].height) {
        // The smallest table that holds the used colours, and the clear index after them.
        bool used[256] = {};
        for (const PICTURE& p : frames)
            for (uint8_t v : p.pixels) used[v] = true;
        int32_t n = 0;
        for (int32_t i = 0; i < 256; i++)
            if (used[i] && i != transparent) map_[i] = uint8_t(n++), table_.push_back(uint8_t(i));
        clear_ = n < 256 ? int16_t(n) : kUnset;
        if (transparent >= 0) map_[transparent] = uint8_t(clear_);
        const int32_t entries = n + (clear_ != kUnset);
        bits_ = 1;
        while ((1 << bits_) < entries) bits_++;
        palette_.assign(size_t(3) << bits_, 0);
        for (size_t i = 0; i < table_.size(); i++)
            std::memcpy(&palette_[i * 3], &palette[size_t(table_[i]) * 3], 3);
        start_ = transparent >= 0 ? clear_ : kUnset;
    }

    Bytes Write(const std::vector<int32_t>& delays) {
        const std::vector<Plan> plans = Planned();
        Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
        Word(out, w_);
        Word(out, h_);
        out.insert(out.end(), {uint8_t(0xF0 | (bits_ - 1)), 0, 0});
        out.insert(out.end(), palette_.begin(), palette_.end());
        static const uint8_t kLoop[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                        'E',  '2',  '.', '0', 3,   1,   0,   0,   0};  // for ever
        out.insert(out.end(), kLoop, kLoop + sizeof kLoop);
        std::vector<int16_t> canvas(size_t(w_) * size_t(h_), start_);
        Bytes pixels;
        for (size_t f = 0; f < frames_.size(); f++) {
            const Plan& p = plans[f];
            out.insert(out.end(),
                       {0x21, 0xF9, 4, uint8_t((p.clearAfter ? 2 : 1) << 2 | (clear_ != kUnset))});
            Word(out, delays[f]);
            out.insert(out.end(), {uint8_t(clear_ != kUnset ? clear_ : 0), 0, 0x2C});
            Word(out, p.rect.x0);
            Word(out, p.rect.y0);
            Word(out, p.rect.x1 - p.rect.x0);
            Word(out, p.rect.y1 - p.rect.y0);
            out.push_back(0);
            const Bytes image = Image(f, p.rect, canvas);
            out.insert(out.end(), image.begin(), image.end());
            // Outside its rectangle the frame equals what was there before.
            for (int32_t y = p.rect.y0; y < p.rect.y1; y++)
                for (int32_t x = p.rect.x0; x < p.rect.x1; x++)
                    canvas[Index(x, y)] = p.clearAfter ? clear_ : Target(f, x, y);
        }
        out.push_back(0x3B);
        return out;
    }

private:
    size_t Index(int32_t x, int32_t y) const { return size_t(y) * size_t(w_) + size_t(x); }
    int16_t Target(size_t f, int32_t x, int32_t y) const {
        return map_[frames_[f].pixels[Index(x, y)]];
    }
    bool Opaque(int16_t v) const { return v != kUnset && v != clear_; }

    // Each frame's rectangle holds every pixel that differs from what the
    // decoder shows before it. Where a pixel must become transparent again,
    // the frame before is cleared after it, its rectangle grown over every
    // drawn pixel; so is the last, for the loop to start from a clear canvas.
    std::vector<Plan> Planned() const {
        std::vector<Plan> plans;
        std::vector<int16_t> canvas(size_t(w_) * size_t(h_), start_);
        auto drawn = [&] {
            Rect r = kNone;
            for (int32_t y = 0; y < h_; y++)
                for (int32_t x = 0; x < w_; x++)
                    if (Opaque(canvas[Index(x, y)])) r.Add(x, y);
            return r;
        };
        for (size_t f = 0; f < frames_.size(); f++) {
            bool mustClear = false;
            for (int32_t y = 0; y < h_ && !mustClear; y++)
                for (int32_t x = 0; x < w_; x++)
                    if (Opaque(canvas[Index(x, y)]) && Target(f, x, y) == clear_) {
                        mustClear = true;
                        break;
                    }
            if (mustClear) {
                plans.back().rect.Add(drawn());
                plans.back().clearAfter = true;
                std::fill(canvas.begin(), canvas.end(), clear_);
            }
            Rect r = kNone;
            for (int32_t y = 0; y < h_; y++)
                for (int32_t x = 0; x < w_; x++) {
                    const int16_t v = Target(f, x, y);
                    if (canvas[Index(x, y)] != v) r.Add(x, y);
                    canvas[Index(x, y)] = v;
                }
            plans.push_back({r, false});
        }
        if (start_ != kUnset) {
            plans.back().rect.Add(drawn());
            plans.back().clearAfter = true;
        }
        // A frame that changes nothing is one pixel left as it is.
        for (Plan& p : plans)
            if (p.rect.Empty()) p.rect = {0, 0, 1, 1};
        return plans;
    }

    // The rectangle's pixels as they are, or with those the canvas already
    // shows left transparent, whichever compresses smaller.
    Bytes Image(size_t f, const Rect& r, const std::vector<int16_t>& canvas) const {
        const int minBits = std::max(2, bits_);
        Bytes plain, kept, a, b;
        for (int32_t y = r.y0; y < r.y1; y++)
            for (int32_t x = r.x0; x < r.x1; x++) {
                const int16_t v = Target(f, x, y);
                plain.push_back(uint8_t(v));
                kept.push_back(uint8_t(canvas[Index(x, y)] == v ? clear_ : v));
            }
        Compress(plain.data(), plain.size(), minBits, a);
        if (clear_ == kUnset || kept == plain) return a;
        Compress(kept.data(), kept.size(), minBits, b);
        return b.size() < a.size() ? b : a;
    }

    static void Word(Bytes& out, int32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }

    const std::vector<PICTURE>& frames_;
    int32_t w_, h_;
    int16_t map_[256] = {};
    std::vector<uint8_t> table_;  // game colour of each table entry
    Bytes palette_;
    int16_t clear_;  // the transparent index, kUnset when all 256 colours are used
    int16_t start_;  // the canvas before the first frame
    int bits_;
};

}  // namespace

bool gifWrite(const char* path, const std::vector<PICTURE>& frames,
              const std::vector<int32_t>& delays, const std::vector<uint8_t>& palette,
              int32_t transparent) {
    const Bytes file = Encoder(frames, palette, transparent).Write(delays);
    return FileSaveReplacing(path, file.data(), int32_t(file.size()));
}

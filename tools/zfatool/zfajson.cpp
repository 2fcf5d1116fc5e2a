/*
 * Converts an animation to JSON text and back to the bytes of a ZFA file. zfaToJson writes the
 * ordinary fields, and adds reserved bytes, unused layers, an unusual version word or a differing
 * stored duration only where they hold something. In the other direction PARSER builds a tree of
 * VALUEs with their line numbers, and FIELDS checks each object's names, types and ranges while
 * ReadFrame and ReadLayers fill the records. The first error stops the work with a message that
 * begins with the line, and the output is written only after everything has been read.
 */
#include "zfajson.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli.h"

// The position in the list is the bit number. An empty name marks a bit that zfaFlagNames passes
// over; the number in "flags" still carries it.
static const char* const kFlagNames[] = {"translucent",  "", "flip-y", "",      "top-left",
                                         "translucent2", "", "",       "flip-x"};

// Joins the names from the lowest bit up, each between two copies of `quote`. Flags 0x11 have bits
// 0 and 4 set and give translucent and top-left.
std::string zfaFlagNames(int32_t flags, const char* separator, const char* quote) {
    std::string names;
    for (int bit = 0; bit < 9; bit++)
        if ((flags & (1 << bit)) && kFlagNames[bit][0] != '\0')
            names +=
                (names.empty() ? "" : separator) + std::string(quote) + kFlagNames[bit] + quote;
    return names;
}

std::string zfaJsonString(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\')
            out += std::string("\\") + char(c);
        else if (c < 0x20)
            out += cliFormat("\\u%04X", c);
        else
            out += char(c);
    }
    return out + "\"";
}

static std::string Bytes(const uint8_t* b, size_t n) {
    std::string out = "[";
    for (size_t i = 0; i < n; i++) out += cliFormat("%s%u", i ? ", " : "", unsigned(b[i]));
    return out + "]";
}

static bool AllZero(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; i++)
        if (b[i] != 0) return false;
    return true;
}

// `first` leaves out the comma before the object. The flag names are there for the reader's eye:
// ReadLayers takes the flags from the number alone.
static std::string Layer(int32_t l, const TILE_FRAME& t, bool first) {
    return cliFormat(
        "%s\n    {\"layer\": %i, \"tile\": %i, \"x\": %i, \"y\": %i, \"zoom\": %i, "
        "\"angle\": %i, \"shade\": %i, \"palookup\": %i, \"flags\": %i, \"flagNames\": [%s]}",
        first ? "" : ",", int(l), int(t.id), int(t.x), int(t.y), int(t.zoom), int(t.angle),
        int(t.shade), int(t.palookup), int(t.flags), zfaFlagNames(t.flags, ", ", "\"").c_str());
}

// The layers in use, or the unused ones that hold anything.
static std::string Layers(const FRAME& frame, bool used, bool* any) {
    std::string out;
    *any = false;
    // A layer is in use when its tile number is above 0. Of the others, those that are zero
    // throughout are skipped, as zfaFromJson starts from zeroed frames and restores them without
    // being told.
    for (int32_t l = 0; l < kMaxLayers; l++) {
        const TILE_FRAME& t = frame.layers[l];
        if ((t.id > 0) != used || (!used && AllZero(&t, sizeof t))) continue;
        out += Layer(l, t, !*any);
        *any = true;
    }
    // The caller has written the opening bracket, so the closing one is added even when the list
    // is empty.
    return out + (*any ? "\n  ]" : "]");
}

std::string zfaToJson(const ZFA& zfa, const char* path, int32_t fileVersion) {
    // Multiplied in 64 bits, since the product of two 32-bit counts may not fit in 32.
    const long long duration = (long long)zfa.nFrames * zfa.ticksPerFrame;
    std::string out = cliFormat(
        "{\"file\": %s, \"version\": %i, \"frames\": %i, \"ticksPerFrame\": %i, "
        "\"duration\": %lli, \"seconds\": %.3f, \"origin\": {\"x\": %i, \"y\": %i},\n"
        " \"frameList\": [",
        zfaJsonString(path).c_str(), fileVersion >> 8, int(zfa.nFrames), int(zfa.ticksPerFrame),
        duration, double(duration) / 120.0, int(zfa.x), int(zfa.y));
    for (int32_t f = 0; f < zfa.nFrames; f++) {
        const FRAME& frame = zfa.frames[f];
        out += cliFormat(
            "%s\n  {\"frame\": %i, \"trigger\": %i, \"sound\": {\"id\": %i, \"volume\": %i, "
            "\"priority\": %i}, \"layers\": [",
            f ? "," : "", int(f), int(frame.triggerId), int(frame.soundId), frame.volume,
            frame.priority);
        bool any;
        out += Layers(frame, true, &any);
        if (!AllZero(frame.reserved, sizeof frame.reserved))
            out += ", \"reserved\": " + Bytes(frame.reserved, sizeof frame.reserved);
        // The text is built before it is known whether it is wanted; when no unused layer holds
        // anything it is dropped, and the field is left out.
        const std::string unused = Layers(frame, false, &any);
        if (any) out += ", \"unusedLayers\": [" + unused;
        out += "}";
    }
    out += zfa.nFrames ? "\n ]" : "]";
    // The high byte is the main version, so 0x0200 gives 2. The fields below are written for
    // version 2 alone.
    if (fileVersion >> 8 == 2) {
        if (fileVersion != 0x0200) out += cliFormat(", \"versionWord\": %i", int(fileVersion));
        if (zfa.duration != duration)
            out += cliFormat(", \"storedDuration\": %i", int(zfa.duration));
        // The header's two reserved areas are joined into one list, 2 bytes and then 8;
        // zfaFromJson splits them at the same place.
        uint8_t reserved[10];
        std::memcpy(reserved, zfa.reserved1, 2);
        std::memcpy(reserved + 2, zfa.reserved2, 8);
        if (!AllZero(reserved, sizeof reserved))
            out += ", \"reserved\": " + Bytes(reserved, sizeof reserved);
    }
    return out + "}\n";
}

namespace {

// A JSON value with the line it begins on.
struct VALUE {
    // NUL is the starting type, so Value has nothing to set for a null.
    enum TYPE { NUL, BOOLEAN, NUMBER, STRING, ARRAY, OBJECT } type = NUL;
    int line = 0;
    bool whole = false;  // a number without fraction or exponent, within int64
    long long integer = 0;
    // A string's contents with the escapes resolved, or a number exactly as it was written, for
    // use in messages.
    std::string text;
    std::vector<VALUE> items;       // an array's values, or an object's
    std::vector<std::string> keys;  // an object's field names, one for each of items
};

// A small strict reader of RFC 8259 JSON.
class PARSER {
public:
    // Keeps a reference, so the text must outlive the parser.
    explicit PARSER(const std::string& text) : s(text) {}

    bool Document(VALUE* v) {
        if (s.compare(0, 3, "\xEF\xBB\xBF") == 0) p = 3;  // the byte order mark some editors write
        // Space runs before the end is tested, so blank lines after the value are accepted and
        // anything else is refused.
        return Value(v, 0) && (Space(), p == s.size() || Fail("text after the end"));
    }
    std::string message;

private:
    const std::string& s;
    size_t p = 0;
    int line = 1;

    // Returns false in every case, so that callers can report and leave in one statement.
    bool Fail(const char* what) {
        message = cliFormat("%i: %s", line, what);
        return false;
    }
    void Space() {
        // The one place where lines are counted. That is enough, because String refuses a raw line
        // feed and no other token can contain one.
        for (; p < s.size() && strchr(" \t\r\n", s[p]); p++) line += s[p] == '\n';
    }
    bool Literal(const char* word) {
        if (s.compare(p, strlen(word), word) != 0) return Fail("expected a value");
        p += strlen(word);
        return true;
    }
    bool Value(VALUE* v, int depth) {
        Space();
        // Taken after the white space, so that messages name the line of the value and not that of
        // the comma or colon before it.
        v->line = line;
        // Values call each other recursively; the limit keeps deeply nested input from exhausting
        // the stack. The root is at depth 0, so depth 32 is the last accepted.
        if (depth > 32) return Fail("nested too deeply");
        if (p == s.size()) return Fail("expected a value");
        const char c = s[p];
        if (c == '{') return Object(v, depth);
        if (c == '[') return Array(v, depth);
        if (c == '"') return v->type = VALUE::STRING, String(&v->text);
        if (c == 't' || c == 'f') {
            v->type = VALUE::BOOLEAN;
            return Literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') return Literal("null");
        return Number(v);
    }
    // Checks the form by hand before strtoll sees it, because strtoll alone would accept more than
    // JSON allows, such as a leading plus sign.
    bool Number(VALUE* v) {
        const size_t start = p;
        if (p < s.size() && s[p] == '-') p++;
        // Passes over a run of digits and tells whether there was at least one.
        auto digits = [&] {
            const size_t from = p;
            while (p < s.size() && s[p] >= '0' && s[p] <= '9') p++;
            return p > from;
        };
        // A leading zero stands alone: 01 is read as 0, and the 1 left behind makes the caller
        // fail.
        if (p < s.size() && s[p] == '0')
            p++;
        else if (!digits())
            return Fail("expected a value");
        bool whole = true;
        if (p < s.size() && s[p] == '.') {
            p++;
            whole = false;
            if (!digits()) return Fail("bad number");
        }
        if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
            p++;
            whole = false;
            if (p < s.size() && (s[p] == '+' || s[p] == '-')) p++;
            if (!digits()) return Fail("bad number");
        }
        v->type = VALUE::NUMBER;
        v->text = s.substr(start, p - start);
        errno = 0;
        v->integer = whole ? strtoll(v->text.c_str(), nullptr, 10) : 0;
        // strtoll sets errno when the number does not fit, so 9223372036854775808 is a number but
        // not a whole one. 1.0 and 1e3 are not whole either, whatever their value.
        v->whole = whole && errno == 0;
        return true;
    }
    bool Hex4(unsigned* u) {
        // Checked before the loop, which then reads four characters without looking for the end.
        if (p + 4 > s.size()) return Fail("bad escape");
        *u = 0;
        for (int i = 0; i < 4; i++) {
            const char c = s[p++];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0) return Fail("bad escape");
            *u = *u * 16 + unsigned(d);
        }
        return true;
    }
    // Appends to `out`, which the callers pass empty. On success the position is just past the
    // closing quote.
    bool String(std::string* out) {
        p++;  // the quote
        for (;;) {
            if (p == s.size()) return Fail("unterminated string");
            const unsigned char c = static_cast<unsigned char>(s[p++]);
            if (c == '"') return true;
            if (c < 0x20) return Fail("control character in a string");
            if (c != '\\') {
                *out += char(c);
                continue;
            }
            if (p == s.size()) return Fail("unterminated string");
            const char e = s[p++];
            // The place of the letter in this list is also its place in the list of results below:
            // n is at 5 in both.
            const char* simple = strchr("\"\\/bfnrt", e);
            // strchr also finds the zero that ends the list, so a zero byte after the backslash
            // has to be ruled out separately.
            if (e != '\0' && simple) {
                *out += "\"\\/\b\f\n\r\t"[simple - "\"\\/bfnrt"];
                continue;
            }
            unsigned u;
            if (e != 'u' || !Hex4(&u)) return Fail("bad escape");
            if (u >= 0xD800 && u < 0xDC00) {
                unsigned low;
                if (s.compare(p, 2, "\\u") != 0 || (p += 2, !Hex4(&low)) || low < 0xDC00 ||
                    low > 0xDFFF)
                    return Fail("bad escape");
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            } else if (u >= 0xDC00 && u < 0xE000) {
                return Fail("bad escape");
            }
            // UTF-8
            if (u < 0x80) {
                *out += char(u);
            } else if (u < 0x800) {
                *out += char(0xC0 | u >> 6);
                *out += char(0x80 | (u & 0x3F));
            } else if (u < 0x10000) {
                *out += char(0xE0 | u >> 12);
                *out += char(0x80 | (u >> 6 & 0x3F));
                *out += char(0x80 | (u & 0x3F));
            } else {
                *out += char(0xF0 | u >> 18);
                *out += char(0x80 | (u >> 12 & 0x3F));
                *out += char(0x80 | (u >> 6 & 0x3F));
                *out += char(0x80 | (u & 0x3F));
            }
        }
    }
    bool Array(VALUE* v, int depth) {
        v->type = VALUE::ARRAY;
        p++;
        Space();
        if (p < s.size() && s[p] == ']') return p++, true;
        for (;;) {
            // The value is read straight into its place in the list. Nested values grow lists of
            // their own, so the reference stays valid during the call.
            v->items.emplace_back();
            if (!Value(&v->items.back(), depth + 1)) return false;
            Space();
            if (p < s.size() && s[p] == ']') return p++, true;
            // After a comma another value must follow: in [1,] the bracket reaches Value, which
            // refuses it.
            if (p == s.size() || s[p++] != ',') return Fail("expected , or ]");
        }
    }
    bool Object(VALUE* v, int depth) {
        v->type = VALUE::OBJECT;
        p++;
        Space();
        if (p < s.size() && s[p] == '}') return p++, true;
        for (;;) {
            Space();
            std::string key;
            if (p == s.size() || s[p] != '"') return Fail("expected a field name");
            if (!String(&key)) return false;
            // FIELDS::Find takes the first match, so a repeated name would otherwise be dropped
            // without a word.
            for (const std::string& k : v->keys)
                if (k == key) return Fail(cliFormat("%s given twice", key.c_str()).c_str());
            Space();
            if (p == s.size() || s[p++] != ':') return Fail("expected :");
            // The name and its value are added together, which keeps keys[i] and items[i] a pair.
            v->keys.push_back(key);
            v->items.emplace_back();
            if (!Value(&v->items.back(), depth + 1)) return false;
            Space();
            if (p < s.size() && s[p] == '}') return p++, true;
            if (p == s.size() || s[p++] != ',') return Fail("expected , or }");
        }
    }
};

// Reads the fields of one object against what it may hold; `where` names the
// object in messages ("frame 3, layer 2: ").
class FIELDS {
public:
    // The object and the message are kept by reference and pointer and must outlive this reader;
    // the place name is its own copy.
    FIELDS(const VALUE& object, std::string where, std::string* message)
        : o(object), at(std::move(where)), msg(message) {}

    // Fails on a field the object may not hold.
    bool Known(std::initializer_list<const char*> names) {
        // Refusing unknown names turns a misspelt optional field into an error, where it would
        // otherwise just seem to be missing.
        for (size_t i = 0; i < o.keys.size(); i++) {
            bool known = false;
            for (const char* n : names) known = known || o.keys[i] == n;
            if (!known) return Fail(o.items[i].line, "unknown field \"" + o.keys[i] + "\"");
        }
        return true;
    }
    const VALUE* Find(const char* name) const {
        for (size_t i = 0; i < o.keys.size(); i++)
            if (o.keys[i] == name) return &o.items[i];
        return nullptr;
    }
    // A whole number within lo..hi; `fallback` when the field is missing and
    // optional (`required` false).
    bool Number(const char* name, long long lo, long long hi, long long* out, bool required = true,
                long long fallback = 0) {
        // The fallback is handed over without a range check. On an error `out` is not set, so
        // callers must stop at the first false.
        const VALUE* v = Find(name);
        if (!v) {
            *out = fallback;
            return !required || Fail(o.line, cliFormat("missing %s", name));
        }
        if (v->type != VALUE::NUMBER || !v->whole)
            return Fail(v->line, cliFormat("%s must be a whole number", name));
        if (v->integer < lo || v->integer > hi)
            return Fail(v->line,
                        cliFormat("%s %s is outside %lld..%lld", name, v->text.c_str(), lo, hi));
        *out = v->integer;
        return true;
    }
    bool Array(const char* name, const VALUE** out, bool required = true) {
        *out = Find(name);
        // A missing optional list gives true with a null `out`, which the caller has to test for.
        if (!*out) return !required || Fail(o.line, cliFormat("missing %s", name));
        return (*out)->type == VALUE::ARRAY ||
               Fail((*out)->line, cliFormat("%s must be a list", name));
    }
    bool Object(const char* name, const VALUE** out) {
        *out = Find(name);
        if (!*out) return Fail(o.line, cliFormat("missing %s", name));
        return (*out)->type == VALUE::OBJECT ||
               Fail((*out)->line, cliFormat("%s must be an object", name));
    }
    // Any value of the type, or none.
    bool Optional(const char* name, VALUE::TYPE type, const char* what) {
        // For fields that are written for information only: the type is checked and the value is
        // not used.
        const VALUE* v = Find(name);
        return !v || v->type == type || Fail(v->line, cliFormat("%s must be %s", name, what));
    }
    // A list of exactly n bytes, or none (zeros).
    bool Bytes(const char* name, uint8_t* out, size_t n) {
        const VALUE* v;
        if (!Array(name, &v, false)) return false;
        // Leaves `out` alone, so the zeros come from the caller, who must clear it beforehand.
        if (!v) return true;
        if (v->items.size() != n)
            return Fail(v->line, cliFormat("%s must hold %zu bytes", name, n));
        for (size_t i = 0; i < n; i++) {
            const VALUE& b = v->items[i];
            if (b.type != VALUE::NUMBER || !b.whole || b.integer < 0 || b.integer > 255)
                return Fail(b.line,
                            cliFormat("%s: %s is not a byte 0..255", name,
                                      b.type == VALUE::NUMBER ? b.text.c_str() : "a value"));
            out[i] = uint8_t(b.integer);
        }
        return true;
    }
    bool Fail(int line, const std::string& what) {
        *msg = cliFormat("%i: %s%s", line, at.c_str(), what.c_str());
        return false;
    }

private:
    const VALUE& o;
    std::string at;
    std::string* msg;
};

bool IsObject(const VALUE& v, const std::string& where, const char* what, std::string* message) {
    if (v.type == VALUE::OBJECT) return true;
    *message = cliFormat("%i: %s%s must be an object", v.line, where.c_str(), what);
    return false;
}

// Called once for the layers in use and once for the unused ones, with the same `taken`, so a
// layer named in both lists is refused as well.
bool ReadLayers(const VALUE& list, bool used, int32_t f, FRAME* frame, bool* taken,
                std::string* message) {
    const std::string at = cliFormat("frame %i: ", int(f));
    for (const VALUE& item : list.items) {
        if (!IsObject(item, at, "a layer", message)) return false;
        // Until the layer's number is known, messages can name only the frame; `in` takes over
        // once it has been read and is within kMaxLayers, which also makes it fit to index
        // `taken`.
        FIELDS frameLevel(item, at, message);
        long long l, tile, x, y, zoom, angle, shade, palookup, flags;
        if (!frameLevel.Number("layer", 0, kMaxLayers - 1, &l)) return false;
        FIELDS in(item, cliFormat("frame %i, layer %i: ", int(f), int(l)), message);
        if (taken[l]) return in.Fail(item.line, "given twice");
        taken[l] = true;
        // The tile range follows the split made in Layers: from 1 up for a layer in use, 0 or less
        // for an unused one. The narrower limits for angle, shade and palookup are those of the
        // types they are cast to below.
        if (!in.Known({"layer", "tile", "x", "y", "zoom", "angle", "shade", "palookup", "flags",
                       "flagNames"}) ||
            !in.Number("tile", used ? 1 : INT32_MIN, used ? INT32_MAX : 0, &tile) ||
            !in.Number("x", INT32_MIN, INT32_MAX, &x) ||
            !in.Number("y", INT32_MIN, INT32_MAX, &y) ||
            !in.Number("zoom", INT32_MIN, INT32_MAX, &zoom) ||
            !in.Number("angle", INT16_MIN, INT16_MAX, &angle) ||
            !in.Number("shade", -128, 127, &shade) || !in.Number("palookup", 0, 255, &palookup) ||
            !in.Number("flags", INT32_MIN, INT32_MAX, &flags) ||
            !in.Optional("flagNames", VALUE::ARRAY, "a list"))
            return false;
        // The order is that of the fields in TILE_FRAME, not that of the JSON: flags come before
        // shade, and angle is last.
        frame->layers[l] = {int32_t(tile),  int32_t(x),    int32_t(y),        int32_t(zoom),
                            int32_t(flags), int8_t(shade), uint8_t(palookup), int16_t(angle)};
    }
    return true;
}

bool ReadFrame(const VALUE& v, int32_t f, FRAME* frame, std::string* message) {
    const std::string at = cliFormat("frame %i: ", int(f));
    if (!IsObject(v, at, "a frame", message)) return false;
    FIELDS in(v, at, message);
    long long index, trigger, id, volume, priority;
    const VALUE *sound, *layers, *unused;
    // The frame's number must equal its place in the list, as both limits are f; a frame moved or
    // left out by hand is noticed here. `reserved` may be missing and then keeps the zeros the
    // frame was created with.
    if (!in.Known({"frame", "trigger", "sound", "layers", "reserved", "unusedLayers"}) ||
        !in.Number("frame", f, f, &index) ||
        !in.Number("trigger", INT32_MIN, INT32_MAX, &trigger) || !in.Object("sound", &sound) ||
        !in.Array("layers", &layers) || !in.Array("unusedLayers", &unused, false) ||
        !in.Bytes("reserved", frame->reserved, sizeof frame->reserved))
        return false;
    FIELDS s(*sound, at + "sound: ", message);
    if (!s.Known({"id", "volume", "priority"}) || !s.Number("id", INT32_MIN, INT32_MAX, &id) ||
        !s.Number("volume", 0, 255, &volume) || !s.Number("priority", 0, 255, &priority))
        return false;
    frame->triggerId = int32_t(trigger);
    frame->soundId = int32_t(id);
    frame->volume = uint8_t(volume);
    frame->priority = uint8_t(priority);
    bool taken[kMaxLayers] = {};
    return ReadLayers(*layers, true, f, frame, taken, message) &&
           (!unused || ReadLayers(*unused, false, f, frame, taken, message));
}

}  // namespace

bool zfaFromJson(const std::string& text, std::vector<uint8_t>* file, std::string* message) {
    PARSER parser(text);
    VALUE root;
    if (!parser.Document(&root)) return *message = parser.message, false;
    if (!IsObject(root, "", "the animation", message)) return false;
    FIELDS in(root, "", message);
    long long version, frames, ticks, ox, oy, word, stored;
    const VALUE *origin, *list;
    ZFA_HEADER h{};
    // The checks run from left to right and stop at the first failure, so frames and ticks are
    // already read when their product becomes the fallback for storedDuration. "version" is
    // checked but not stored: the header gets versionWord, or 0x0200 without one, even when the
    // text says version 1.
    if (!in.Known({"file", "version", "frames", "ticksPerFrame", "duration", "seconds", "origin",
                   "frameList", "versionWord", "storedDuration", "reserved"}) ||
        !in.Optional("file", VALUE::STRING, "a string") ||
        !in.Optional("duration", VALUE::NUMBER, "a number") ||
        !in.Optional("seconds", VALUE::NUMBER, "a number") ||
        !in.Number("version", 1, 2, &version) || !in.Number("frames", 0, kMaxFrames, &frames) ||
        !in.Number("ticksPerFrame", 1, kMaxTicksPerFrame, &ticks) ||
        !in.Object("origin", &origin) || !in.Array("frameList", &list) ||
        !in.Number("versionWord", 0x0200, 0x02FF, &word, false, 0x0200) ||
        !in.Number("storedDuration", INT32_MIN, INT32_MAX, &stored, false, frames * ticks))
        return false;
    uint8_t reserved[10] = {};
    if (!in.Bytes("reserved", reserved, sizeof reserved)) return false;
    FIELDS at(*origin, "origin: ", message);
    if (!at.Known({"x", "y"}) || !at.Number("x", INT32_MIN, INT32_MAX, &ox) ||
        !at.Number("y", INT32_MIN, INT32_MAX, &oy))
        return false;
    // Must come before the loop below, which takes one list entry for each of the `frames` frames.
    if ((long long)list->items.size() != frames)
        return in.Fail(list->line, cliFormat("frameList holds %zu frames, not %lld",
                                             list->items.size(), frames));

    std::memcpy(h.signature, "ZFA\x1A", 4);
    h.version = uint16_t(word);
    std::memcpy(h.reserved1, reserved, 2);
    h.nFrames = int32_t(frames);
    h.ticksPerFrame = int32_t(ticks);
    h.duration = int32_t(stored);
    h.x = int32_t(ox);
    h.y = int32_t(oy);
    std::memcpy(h.reserved2, reserved + 2, 8);
    // Zeroed frames give layers and reserved bytes that the text does not mention the value 0.
    std::vector<FRAME> body(size_t(frames), FRAME{});
    for (int32_t f = 0; f < int32_t(frames); f++)
        if (!ReadFrame(list->items[size_t(f)], f, &body[size_t(f)], message)) return false;
    // `file` is first touched here, so a failure leaves the caller's bytes as they were.
    file->resize(sizeof h + body.size() * sizeof(FRAME));
    std::memcpy(file->data(), &h, sizeof h);
    // With no frames data() may be null, which memcpy does not accept even for a length of 0.
    if (!body.empty())
        std::memcpy(file->data() + sizeof h, body.data(), body.size() * sizeof(FRAME));
    return true;
}

// The editor's command loop, the layer and origin moves, and the file dialogs.
#include "editloop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/build.h"
#include "globals.h"
#include "gui.h"
#include "helpscreen.h"
#include "pc/display.h"
#include "pc/int386.h"
#include "pick.h"
#include "screen.h"
#include "strip.h"
#include "tile.h"
#include "toolkit/key.h"
#include "toolkit/misc.h"
#include "toolkit/mouse.h"
#include "toolkit/resource.h"
#include "undo.h"
#include "view.h"

// The animation's own coordinate space, which bounds the origin and the layers whatever size the
// display has.
static constexpr int32_t kScreenW = 320, kScreenH = 200;

// Keeps at least one column and one row of the layer's tile within the 320 by 200 area. With the
// origin at 160, a hot spot of 16 and a width of 32, ex is -144 and layer->x may run from -175 to
// 175, which puts the tile's left edge between -31 and 319. The size comes from the tile id alone,
// not from the layer's zoom.
void EditZFA::ClipTileFrame(TILE_FRAME* layer) {
    int32_t hx, hy;
    tileHotSpot(*layer, &hx, &hy);
    const TILE_GEOMETRY g = tileGeometry(layer->id);
    // 64-bit, so that extreme coordinates cannot overflow before Clamp32 narrows the result.
    const int64_t ex = int64_t(hx) - x, ey = int64_t(hy) - y;
    layer->x = Clamp32(std::min(std::max<int64_t>(layer->x, ex - g.width + 1), ex + kScreenW - 1));
    layer->y = Clamp32(std::min(std::max<int64_t>(layer->y, ey - g.height + 1), ey + kScreenH - 1));
}

// With ctrl the picture stays where it is and only the origin moves under it; otherwise the layers
// keep their offsets, travel with the origin and are clipped again.
void EditZFA::SetOrigin(int32_t newX, int32_t newY, bool ctrl) {
    newX = ClipRange(newX, 0, kScreenW - 1);
    newY = ClipRange(newY, 0, kScreenH - 1);
    if (ctrl) {
        // Taken from the clipped origin, so pushing against the edge gives 0 and the layers do not
        // drift. Moving the origin from 160 to 170 turns a layer's x of 5 into -5, still 165 on
        // the screen.
        const int64_t dx = int64_t(newX) - x, dy = int64_t(newY) - y;
        for (int32_t f = 0; f < nFrames; f++) {
            for (TILE_FRAME& layer : frames[f].layers) {
                layer.x = Clamp32(layer.x - dx);
                layer.y = Clamp32(layer.y - dy);
            }
        }
        x = newX;
        y = newY;
        return;
    }
    // Must be set before the loop, because ClipTileFrame reads x and y.
    x = newX;
    y = newY;
    for (int32_t f = 0; f < nFrames; f++)
        for (TILE_FRAME& layer : frames[f].layers) ClipTileFrame(&layer);
}

bool SaveAs() {
    // The dialog edits gZFAName itself, so a later plain F2 saves under the name typed here
    // without asking.
    if (!GetStringBox("Save As", gZFAName, sizeof gZFAName) || !gZFAName[0]) return false;
    return SaveZFA(ZF_MESSAGE);
}

bool LoadAs() {
    char previous[sizeof gZFAName];
    // Copied before the dialog writes into gZFAName, or there would be no name to go back to after
    // a failed load.
    memcpy(previous, gZFAName, sizeof previous);
    if (!GetStringBox("Load ZFA", gZFAName, sizeof gZFAName) || !gZFAName[0]) return false;
    // A file that cannot be loaded never becomes the animation's name.
    if (!EditorLoadZFA(true)) memcpy(gZFAName, previous, sizeof previous);
    return true;
}

bool ChangeAcknowledge() {
    // The window owns its buttons.
    Window dialog(59, 80, 202, 46, "Save Changes?");
    // TextButton keeps only the pointer to its label, so the labels must outlive the dialog;
    // string literals do.
    dialog.client->Insert(new TextButton(4, 4, 60, 20, "&Yes", MR_YES));
    dialog.client->Insert(new TextButton(68, 4, 60, 20, "&No", MR_NO));
    dialog.client->Insert(new TextButton(132, 4, 60, 20, "&Cancel", MR_CANCEL));
    switch (ShowModal(&dialog)) {
        case MR_YES:
        case MR_OK:
            // Asks for the name again; cancelling there, or a failed save, also abandons the
            // command that led here.
            return SaveAs();
        case MR_CANCEL:
            return false;
        // No, and any other result, goes on without saving.
        default:
            return true;
    }
}

// Motion the driver gathered while another loop had the screen.
static void DropMouseMotion() {
    REGS regs{};
    // Mouse function 0Bh returns the motion counters and resets them. The values are thrown away;
    // without this, movement made in the other loop could arrive here as a drag.
    regs.w.ax = 0x0B;
    int386(0x33, &regs, &regs);
}

// The window's caption: the program, the file, a mark for unsaved changes and the view's.
static void ShowTitle() {
    char path[kMaxPath], title[kMaxPath + 128];
    // A copy, because ChangeExtension works in place and gZFAName must stay as typed.
    snprintf(path, sizeof path, "%s", gZFAName);
    // An empty name is left empty, so that the title can say "(new animation)".
    if (path[0]) ChangeExtension(path, ".ZFA");
    snprintf(title, sizeof title, "ZFAEDIT - %s%s%s", path[0] ? path : "(new animation)",
             isModified ? " *" : "", ViewCaption());
    displaySetTitle(title);
}

namespace {

// The cursor and what the command in progress works on: the frame and layer
// current when the pass began.
struct Cursor {
    // 0 to nFrames inclusive: the value nFrames stands for the empty frame past the end.
    int32_t frame = 0;
    int32_t layer = 0;
    // f and t are set by EditLoop at the start of each pass. A command that changes frame or layer
    // does not update them, so they go on pointing at the old place until the next pass.
    FRAME* f = nullptr;
    TILE_FRAME* t = nullptr;
    // The modifiers of the last key fetched, not what is held down now.
    bool shift = false, ctrl = false, alt = false;
    bool inUse() const { return t->id > 0; }
};

}  // namespace

// The empty frame past the end may become a frame; not when the animation is full.
static bool MayAppend(int32_t frame) {
    // Frames that exist always pass. Callers that add a frame wherever the cursor is pass nFrames
    // itself, which asks whether one more fits.
    if (frame < gZFA->nFrames || gZFA->nFrames < kMaxFrames) return true;
    char text[64];
    snprintf(text, sizeof text, "Animation full (%d frames)", int(kMaxFrames));
    scrSetMessage(text);
    return false;
}

// A command put something into the empty frame past the end: it becomes a frame.
static void Appended(const Cursor& c) {
    // Does nothing on an existing frame, so callers need not check where the cursor is.
    if (c.frame == gZFA->nFrames) gZFA->nFrames++;
}

static void ExchangeLayers(FRAME* f, int32_t a, int32_t b) {
    std::swap(f->layers[a], f->layers[b]);
}

// PgUp and PgDn: `dir` +1 or -1.
static void LayerStep(Cursor& c, int32_t dir) {
    // Without Shift only the cursor moves. With Shift the layer trades places with its neighbour
    // and the cursor follows it; with Ctrl too, this happens in every frame. At either end nothing
    // is moved.
    SetBlinkOn();
    const int32_t other = c.layer + dir;
    if (other < 0 || other >= kMaxLayers) return;
    if (c.shift) {
        if (c.ctrl) {
            for (int32_t f = 0; f < gZFA->nFrames; f++)
                ExchangeLayers(&gZFA->frames[f], c.layer, other);
        } else {
            ExchangeLayers(c.f, c.layer, other);
        }
        isModified = 1;
    }
    c.layer = other;
}

// Ctrl+Ins and Ctrl+Del in every frame: layers above the cursor move up or down.
static void ShiftLayers(int32_t layer, bool insert) {
    for (int32_t f = 0; f < gZFA->nFrames; f++) {
        TILE_FRAME* layers = gZFA->frames[f].layers;
        if (insert) {
            // The ranges overlap, hence memmove. The topmost layer drops out; with the cursor on
            // it the count is 0 and it is simply cleared.
            memmove(&layers[layer + 1], &layers[layer],
                    sizeof(TILE_FRAME) * (kMaxLayers - 1 - layer));
            memset(&layers[layer], 0, sizeof(TILE_FRAME));
        } else {
            memmove(&layers[layer], &layers[layer + 1],
                    sizeof(TILE_FRAME) * (kMaxLayers - 1 - layer));
            // Cleared because the move leaves a second copy of the top layer there.
            memset(&layers[kMaxLayers - 1], 0, sizeof(TILE_FRAME));
        }
    }
    isModified = 1;
}

// Ctrl opens an empty layer in every frame, Alt puts an empty frame before the cursor, and the
// plain key fills an unused layer from the same layer of the frame before.
static void Insert(Cursor& c) {
    EditZFA& z = *gZFA;
    if (c.ctrl) {
        ShiftLayers(c.layer, true);
    } else if (c.alt) {
        if (!MayAppend(z.nFrames)) return;
        // With 5 frames and the cursor on 2, frames 2 to 4 move to 3 to 5 and frame 2 is cleared.
        // On the empty frame past the end the count is 0 and just one empty frame is added.
        memmove(&z.frames[c.frame + 1], &z.frames[c.frame], sizeof(FRAME) * (z.nFrames - c.frame));
        memset(&z.frames[c.frame], 0, sizeof(FRAME));
        z.nFrames++;
        isModified = 1;
    } else if (!c.inUse() && c.frame >= 1 && MayAppend(c.frame)) {
        *c.t = z.frames[c.frame - 1].layers[c.layer];
        isModified = 1;
        Appended(c);
    }
}

// Ctrl removes the layer from every frame, Alt removes the frame, and the plain key clears the
// layer under the cursor.
static void Delete(Cursor& c) {
    EditZFA& z = *gZFA;
    if (c.ctrl) {
        ShiftLayers(c.layer, false);
    } else if (c.alt) {
        if (c.frame >= z.nFrames) return;
        // Counted down first, so the size below covers just the frames after the deleted one: of 5
        // frames with the cursor on 1, three move down.
        z.nFrames--;
        memmove(&z.frames[c.frame], &z.frames[c.frame + 1], sizeof(FRAME) * (z.nFrames - c.frame));
        // The frame past the end must stay zeroed, because the cursor can go there and it is shown
        // and edited as empty.
        memset(&z.frames[z.nFrames], 0, sizeof(FRAME));
        isModified = 1;
    } else if (c.inUse()) {
        memset(c.t, 0, sizeof(TILE_FRAME));
        isModified = 1;
    }
}

static void PickTile(Cursor& c) {
    if (!MayAppend(c.frame)) return;
    int32_t start = c.t->id;
    // An unused layer takes its settings and the picker's starting tile from the same layer of the
    // previous frame, but its id goes back to 0 so that it stays unused until a tile is chosen.
    if (c.t->id == 0) {
        if (c.frame >= 1) {
            *c.t = gZFA->frames[c.frame - 1].layers[c.layer];
            start = c.t->id;
            c.t->id = 0;
        } else {
            // The first frame has none before it to copy from, so the zoom is set here.
            c.t->zoom = 0x10000;
            start = 0;
        }
    }
    c.t->id = int16_t(tilePick(start, c.t->id, -1));
    DropMouseMotion();
    // Still 0 means no tile was chosen: nothing is marked as changed and the empty frame does not
    // become a real one.
    if (c.t->id != 0) {
        isModified = 1;
        Appended(c);
    }
}

static void SetTrigger(Cursor& c) {
    if (!MayAppend(c.frame)) return;
    const int32_t old = c.f->triggerId;
    // The old id is also the cancel value, so cancelling leaves the trigger as it was.
    const int32_t v = GetNumberBox("Trigger Id", old, old);
    c.f->triggerId = v;
    if (v != 0 || old != 0) isModified = 1;
    // A trigger of 0 leaves the frame past the end empty, so it is not added.
    if (v != 0) Appended(c);
}

// Translucency: off, then the one weighting, then the other.
static int32_t NextTranslucency(int32_t flags) {
    // Only these two bits change; the other flags pass through. The first weighting has
    // kFlagTranslucent alone, the second has both bits, and the next step clears both.
    const int32_t both = kFlagTranslucent | kFlagTranslucent2;
    if (!(flags & kFlagTranslucent)) return (flags & ~both) | kFlagTranslucent;
    if (!(flags & kFlagTranslucent2)) return flags | kFlagTranslucent2;
    return flags & ~both;
}

// The previous (dir -1) or next (dir +1) multiple of the step, wrapping at 2048.
static int16_t StepAngle(int16_t angle, int32_t step, int32_t dir) {
    // The step must be a power of two for the mask to work. With a step of 128, 100 goes back to 0
    // or on to 128, 0 goes back to 1920, and 1920 goes on to 0.
    const int32_t a = dir < 0 ? angle - 1 : angle + step;
    return int16_t((a & ~(step - 1)) & 2047);
}

// The origin (origin mode) or the layer in use moves by (dx, dy): by an arrow
// key or the mouse dragged with the left button. A move of nothing still sets
// the origin, which keeps the tiles on the screen.
static void Move(Cursor& c, bool originMode, bool ctrl, int32_t dx, int32_t dy) {
    const bool moved = dx != 0 || dy != 0;
    if (originMode) {
        // Added in 64 bits and clamped, so the sum cannot wrap round before SetOrigin limits it to
        // the screen.
        gZFA->SetOrigin(Clamp32(int64_t(gZFA->x) + dx), Clamp32(int64_t(gZFA->y) + dy), ctrl);
        if (moved) isModified = 1;
    } else if (c.inUse() && moved) {
        // Not limited to the screen here; EditLoop calls ClipTileFrame at the end of the pass.
        c.t->x = Clamp32(int64_t(c.t->x) + dx);
        c.t->y = Clamp32(int64_t(c.t->y) + dy);
        isModified = 1;
    }
}

// An arrow key.
static void Nudge(Cursor& c, bool originMode, int32_t dx, int32_t dy) {
    // Hides the blinking highlight, so the tile can be seen while it moves.
    SetBlinkOff();
    Move(c, originMode, c.ctrl, dx, dy);
}

// D: a copy of the frame after it, the cursor on the copy; at the empty slot a
// copy of the last frame.
static void Duplicate(Cursor& c) {
    EditZFA& z = *gZFA;
    if (z.nFrames == 0 || !MayAppend(z.nFrames)) return;
    // On the empty frame past the end this picks the last frame.
    const int32_t from = std::min(c.frame, z.nFrames - 1);
    // Moving everything from the source frame up by one leaves the source's bytes in place too,
    // and that makes the copy. With 4 frames and the cursor on 1, frames 1 to 3 go to 2 to 4, and
    // 1 and 2 are then alike.
    memmove(&z.frames[from + 1], &z.frames[from], sizeof(FRAME) * (z.nFrames - from));
    z.nFrames++;
    c.frame = from + 1;
    isModified = 1;
}

// Ctrl+Z takes the last step back, Ctrl+Shift+Z makes the next undone one again.
static void Revert(Cursor& c) {
    UNDO_CURSOR at{c.frame, c.layer};
    const char* name =
        c.shift ? gUndo.Redo(*gZFA, &at, &isModified) : gUndo.Undo(*gZFA, &at, &isModified);
    char text[64];
    if (name)
        snprintf(text, sizeof text, "%s: %s", c.shift ? "Redo" : "Undo", name);
    else
        snprintf(text, sizeof text, "Nothing to %s", c.shift ? "redo" : "undo");
    scrSetMessage(text);
    SetBlinkOn();
    // The restored animation may have fewer frames than the cursor's old position.
    c.frame = ClipRange(at.frame, 0, gZFA->nFrames);
    c.layer = at.layer;
}

// A right click: the topmost used layer of the frame whose box holds the pointer.
static void PickLayer(Cursor& c, int32_t scale) {
    // Goes from the highest layer down, so the first hit is the topmost. With no hit the cursor
    // stays put.
    for (int32_t layer = kMaxLayers - 1; layer >= 0; layer--) {
        const TILE_FRAME* t = &c.f->layers[layer];
        if (t->id > 0 && gZFA->LayerBox(t, scale).Contains(Mouse::X, Mouse::Y)) {
            SetBlinkOn();
            c.layer = layer;
            return;
        }
    }
}

// One command; false when the user quits.
static bool Command(uint8_t key, Cursor& c, bool originMode) {
    EditZFA& z = *gZFA;
    TILE_FRAME& t = *c.t;
    const bool use = c.inUse();
    switch (key) {
        case kScanEsc:
            keystatus[kScanEsc] = 0;
            // Quits at once when nothing has changed; otherwise only when ChangeAcknowledge says
            // to go on.
            return isModified && !ChangeAcknowledge();
        case kScan1:
            SetBlinkOn();
            c.frame = ClipLow(c.frame - 1, 0);
            break;
        case kScan2:
            SetBlinkOn();
            // nFrames is allowed, so the cursor can reach the empty frame where new ones are
            // started.
            c.frame = ClipHigh(c.frame + 1, z.nFrames);
            break;
        case kScanHome:
            SetBlinkOn();
            c.frame = 0;
            break;
        case kScanEnd:
            SetBlinkOn();
            c.frame = z.nFrames;
            break;
        case kScanPgUp:
            LayerStep(c, 1);
            break;
        case kScanPgDn:
            LayerStep(c, -1);
            break;
        case kScanMinus:
            // Never below 1, since the duration is a multiple of it.
            z.ticksPerFrame = ClipLow(z.ticksPerFrame - 1, 1);
            isModified = 1;
            break;
        case kScanEquals:
            z.ticksPerFrame++;
            isModified = 1;
            break;
        case kScanSpace:
        case kScanEnter:
            PlayIt(key == kScanEnter);
            DropMouseMotion();
            break;
        case kScanF2:
            if (c.ctrl || !gZFAName[0])
                SaveAs();
            else
                SaveZFA(ZF_MESSAGE);
            break;
        case kScanF3:
            if (isModified && !ChangeAcknowledge()) break;
            LoadAs();
            // The animation just loaded may be shorter than the cursor's old frame number.
            c.frame = c.layer = 0;
            break;
        case kScanF:
            SetTrigger(c);
            break;
        case kScanIns:
            Insert(c);
            break;
        case kScanDel:
            Delete(c);
            break;
        case kScanV:
            PickTile(c);
            break;
        case kScanD:
            Duplicate(c);
            break;
        case kScanK:
            ViewToggleOnion(c.shift);
            break;
        case kScanZ:
            // Ctrl+Z is undo, which EditLoop hands to Revert.
            if (c.ctrl) break;
            ViewStepMagnification(c.shift ? -1 : 1);
            break;
        case kScanTab:
            gView.strip = !gView.strip;
            break;
        case kScanF1:
            ShowKeyHelp();
            DropMouseMotion();
            break;
        case kScanUp:
            Nudge(c, originMode, 0, -1);
            break;
        case kScanDown:
            Nudge(c, originMode, 0, 1);
            break;
        case kScanLeft:
            Nudge(c, originMode, -1, 0);
            break;
        case kScanRight:
            Nudge(c, originMode, 1, 0);
            break;
        default:
            // An unused layer ignores the commands below, and isModified is left alone.
            if (!use) break;
            // The layer commands.
            switch (key) {
                case kScanR:
                    t.flags ^= kFlagTopLeft;
                    break;
                case kScanT:
                    t.flags = NextTranslucency(t.flags);
                    break;
                case kScanX:
                    t.flags ^= kFlagFlipX;
                    break;
                case kScanY:
                    t.flags ^= kFlagFlipY;
                    break;
                // P counts from 0 to 14 and then back to 0; Alt+P asks for a number and keeps its
                // low 8 bits.
                case kScanP:
                    if (c.alt)
                        t.palookup = uint8_t(GetNumberBox("Palookup", t.palookup, t.palookup));
                    else
                        t.palookup = t.palookup == 14 ? 0 : uint8_t(t.palookup + 1);
                    break;
                case kScanComma:
                    t.angle = StepAngle(t.angle, c.shift ? 4 : 128, -1);
                    break;
                case kScanPeriod:
                    t.angle = StepAngle(t.angle, c.shift ? 4 : 128, 1);
                    break;
                case kScanPadSlash:
                    t.zoom = Clamp32(int64_t(t.zoom) + (c.shift ? 0x100 : 0x1000));
                    break;
                case kScanPadStar: {
                    const int32_t step = c.shift ? 0x100 : 0x1000;
                    // The step is also the floor, so the zoom cannot reach 0 or go negative:
                    // 0x1800 less 0x1000 would be 0x800 and becomes 0x1000.
                    t.zoom = Clamp32(std::max<int64_t>(int64_t(t.zoom) - step, step));
                    break;
                }
                case kScanPadPlus:
                    t.shade = int8_t(c.ctrl ? -128 : ClipLow(t.shade - 1, -128));
                    break;
                case kScanPadMinus:
                    // Limited as an int before the cast; otherwise 127 plus 1 would wrap to -128.
                    t.shade = int8_t(c.ctrl ? 127 : ClipHigh(t.shade + 1, 127));
                    break;
                case kScanPad0:
                    t.shade = 0;
                    break;
                default:
                    // Returns early, so that a key without a command does not mark the animation
                    // as changed.
                    return true;
            }
            isModified = 1;
            break;
    }
    return true;
}

// Each pass updates the clocks, records the last pass's change, draws, then takes at most one key
// and the mouse. Input therefore shows up in the next picture.
void EditLoop() {
    Cursor c;
    UNDO_STEP step;
    uint8_t buttons = 0;
    char text[128];
    gUndo.Reset(*gZFA);
    for (;;) {
        UpdateFrameClock();
        UpdateBlinkClock(gFrameTicks);
        EditZFA& z = *gZFA;
        // Worked out on every pass, before any key is handled, so a save finds it in step with
        // both factors: 10 frames of 12 ticks give 120.
        z.duration = z.nFrames * z.ticksPerFrame;
        // Comes before this pass's input, so it sees the full result of the previous pass, final
        // clipping included, together with what was noted in step.
        gUndo.Record(z, &step, {c.frame, c.layer}, &isModified);
        // Looked up again each time, because keys, the frame strip and a right click all move the
        // cursor.
        c.f = &z.frames[c.frame];
        c.t = &c.f->layers[c.layer];
        const bool originMode = keystatus[kScanO];

        clearview(0);
        DrawView(c.frame);
        DrawEditFrame(c.f);
        snprintf(text, sizeof text, "%2d/%2d  Layer=%d  TPF=%2d", int(c.frame), int(z.nFrames),
                 int(c.layer), int(z.ticksPerFrame));
        DrawStatusText(464, 8, text);
        if (originMode) {
            z.DrawOrigin(gStdColor[15]);
            snprintf(text, sizeof text, "%3i,%3i", int(z.x), int(z.y));
            DrawStatusText(0, 8, text);
        } else {
            z.DrawOrigin(gStdColor[8]);
            if (c.inUse()) {
                if (IsBlinkOn()) z.HighlightFrame(c.t);
                const TILE_FRAME& t = *c.t;
                snprintf(text, sizeof text, "Tile=%4d %+4d,%+4d Sh=%+4d Pal=%2d Zoom=%8X Ang=%4d",
                         int(t.id), int(t.x), int(t.y), int(t.shade), int(t.palookup),
                         unsigned(t.zoom), int(uint16_t(t.angle)));
                DrawStatusText(0, 8, text);
            }
        }
        if (gView.strip) DrawFrameStrip(c.frame);
        scrDisplayMessage(gStdColor[15]);
        ShowTitle();
        scrNextPage();

        if (const uint8_t key = keyGet()) {
            c.shift = keyWithShift();
            c.ctrl = keyWithCtrl();
            c.alt = keyWithAlt();
            // Noted before the command runs, while the cursor is still where the change begins.
            step.Note(undoStepName(key, c.shift, c.ctrl, c.alt, originMode), {c.frame, c.layer});
            if (key == kScanZ && c.ctrl)
                Revert(c);
            else if (!Command(key, c, originMode))
                break;
        }

        Mouse::Read(gFrameTicks);
        // A press on the strip only goes to the frame.
        step.held = !FrameStripClick(&c.frame) && (Mouse::buttons & 1);
        if (step.held) {
            step.Note(undoMoveName(originMode), {c.frame, c.layer});
            // Origin mode uses the motion as it comes; a layer's motion first goes through
            // ViewDragMotion.
            int32_t dx = Mouse::dX2, dy = Mouse::dY2;
            if (!originMode) {
                SetBlinkOff();
                ViewDragMotion(&dx, &dy);
            }
            // Asks for Ctrl as it is now, since c.ctrl belongs to the last key press.
            Move(c, originMode, keyCtrlHeld(), dx, dy);
        }
        // Bit 1 counts only when it was clear on the last pass, so holding the right button picks
        // once.
        if (Mouse::buttons & ~buttons & 2) PickLayer(c, gView.magnification);
        buttons = Mouse::buttons;
        if (c.inUse()) z.ClipTileFrame(c.t);
    }
    Resource::Free(gZFA);
    gZFA = nullptr;
}

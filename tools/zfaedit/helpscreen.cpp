/*
 * Shows a fixed table of keys in a modal window and lets the user scroll through it. ShowKeyHelp
 * builds the window with the list in its client area and hands it to ShowModal, which locks the
 * font, has the list painted and passes it keys and mouse events. The shared state is `first`, the
 * table line at the top: events change it through ScrollTo, which holds it in range, and painting
 * and the scroll bar thumb read it. Line height, rows and limits are worked out from the current
 * font whenever they are needed.
 */
#include "helpscreen.h"

#include <algorithm>
#include <iterator>

#include "toolkit/key.h"

namespace {

constexpr int32_t kWindowW = 500, kWindowH = 340;
constexpr int32_t kKeyColumn = 6, kTextColumn = 176;
constexpr int32_t kBarW = 12;  // the scroll bar along the right edge

int32_t LineHeight() {
    // pFont is null outside a modal loop, hence the fallback height of 8. Two spare pixels keep
    // the lines apart.
    return (pFont ? pFont->height : 8) + 2;
}

}  // namespace

// Lines can be added or removed freely: the count, the scroll limit and the thumb follow from the
// size of the table.
const HELPLINE gHelpLines[] = {
    {nullptr, "Frames"},
    {"1 / 2", "previous / next frame"},
    {"Home / End", "first frame / the empty slot past the end"},
    {"Alt+Ins / Alt+Del", "insert an empty frame / delete the frame"},
    {"D", "duplicate the frame"},
    {"- / =", "ticks per frame down / up"},
    {"F", "the frame's trigger id"},
    {"SpaceBar", "play once"},
    {"Enter", "play in a loop until Esc"},
    {"Ctrl / Shift in play", "half / quarter speed"},
    {nullptr, "Layers"},
    {"PgUp / PgDn", "layer up / down"},
    {"Shift+PgUp / PgDn", "exchange with the layer above / below"},
    {"Ctrl+Shift+PgUp/PgDn", "the same in every frame"},
    {"Ins", "copy the layer of the previous frame"},
    {"Del", "clear the layer"},
    {"Ctrl+Ins / Ctrl+Del", "insert / delete a layer in every frame"},
    {"V", "pick a tile"},
    {"Right click", "pick the layer under the pointer"},
    {nullptr, "Placement"},
    {"Arrows", "move the layer by one"},
    {"Left drag", "move the layer"},
    {"O held", "arrows and drag move the origin"},
    {"O and Ctrl held", "move the origin, tiles stay in place"},
    {"R", "top-left placement"},
    {"X / Y", "mirror left to right / top to bottom"},
    {", / .", "turn by 1/16 (Shift: 1/512)"},
    {"Pad/ / Pad*", "zoom in / out (Shift: finer)"},
    {nullptr, "Look"},
    {"Pad+ / Pad-", "lighter / darker (Ctrl: to the end)"},
    {"Pad0", "shade 0"},
    {"T", "translucency: off, on, other weighting"},
    {"P / Alt+P", "next palette lookup / type one"},
    {nullptr, "Files"},
    {"F2 / Ctrl+F2", "save / save under a new name"},
    {"F3", "load another file"},
    {"Ctrl+Z", "undo"},
    {"Ctrl+Shift+Z", "redo"},
    {"Esc", "quit"},
    {nullptr, "View"},
    {"K", "onion skin: the previous frame"},
    {"Shift+K", "onion skin: previous and next"},
    {"Z / Shift+Z", "magnify 1x, 2x, 4x / back"},
    {"Tab", "frame strip; click a cell to go there"},
    {"F1", "this list"},
    {"F11", "fullscreen"},
    {"Ctrl+F10", "capture / free the mouse"},
    {"PrintScreen", "save a screenshot"},
};
const int32_t gHelpLineCount = int32_t(std::size(gHelpLines));

HelpList::HelpList(int32_t x, int32_t y, int32_t w, int32_t h) : Widget(x, y, w, h) {
    canFocus = true;
}

int32_t HelpList::Rows() const {
    // Two pixels are kept free at the top and bottom. A list 318 high with an 8-high font holds
    // 314 / 10 = 31 lines.
    return (height - 4) / LineHeight();
}

int32_t HelpList::MaxFirst() const {
    return std::max(gHelpLineCount - Rows(), 0);
}

void HelpList::ScrollTo(int32_t line) {
    first = std::clamp(line, 0, MaxFirst());
}

void HelpList::Paint(int32_t x, int32_t y, bool) {
    const int32_t x1 = x + width - kBarW, y1 = y + height;
    DrawBevel(x, y, x1, y1, kGuiGrey120, kGuiGrey241);
    guiSetColor(kGuiGrey211);
    gfxFillBox(x + 1, y + 1, x1 - 1, y1 - 1);
    const int32_t rows = Rows(), lineH = LineHeight();
    for (int32_t r = 0; r < rows && first + r < gHelpLineCount; r++) {
        const HELPLINE& line = gHelpLines[first + r];
        const int32_t top = y + 2 + r * lineH + 1;
        if (!line.key) {
            gfxDrawText(x + kKeyColumn - 2, top, guiColor(kGuiBlue), line.text, pFont);
            continue;
        }
        gfxDrawText(x + kKeyColumn, top, guiColor(kGuiBlack), line.key, pFont);
        gfxDrawText(x + kTextColumn, top, guiColor(kGuiBlack), line.text, pFont);
    }
    // The bar: a sunken track with the thumb over the part shown.
    DrawBevel(x1, y, x + width, y1, kGuiGrey120, kGuiGrey241);
    guiSetColor(kGuiGrey151);
    gfxFillBox(x1 + 1, y + 1, x + width - 1, y1 - 1);
    int32_t thumbY, thumbH;
    Thumb(&thumbY, &thumbH);
    DrawButtonFace(x1 + 1, y + thumbY, x + width - 1, y + thumbY + thumbH, false);
}

void HelpList::Thumb(int32_t* y, int32_t* h) const {
    const int32_t track = height - 2;
    *h = std::max(track * std::min(Rows(), gHelpLineCount) / gHelpLineCount, 6);
    *y = 1 + (MaxFirst() ? (track - *h) * first / MaxFirst() : 0);
}

void HelpList::HandleEvent(GEVENT* event) {
    if (event->type == GE_KEY) {
        switch (event->scan) {
            case kScanF1:
                EndModal(MR_OK);
                break;
            case kScanUp:
                ScrollTo(first - 1);
                break;
            case kScanDown:
                ScrollTo(first + 1);
                break;
            case kScanPgUp:
                ScrollTo(first - Rows());
                break;
            case kScanPgDn:
                ScrollTo(first + Rows());
                break;
            case kScanHome:
                ScrollTo(0);
                break;
            case kScanEnd:
                ScrollTo(MaxFirst());
                break;
            default:
                // Leaves the type as it is, so the key stays open to other widgets.
                return;
        }
    } else if ((event->type == GE_MOUSE_DOWN || event->type == GE_MOUSE_REPEAT) &&
               event->button == 0 && event->x - left >= width - kBarW) {
        // A press on the bar above the thumb pages up, below it down.
        int32_t thumbY, thumbH;
        Thumb(&thumbY, &thumbH);
        const int32_t at = event->y - top;
        // Both tests use the thumb as it was before scrolling, so one event moves at most a page.
        // Holding the button repeats this until the thumb reaches the pointer.
        if (at < thumbY) ScrollTo(first - Rows());
        if (at >= thumbY + thumbH) ScrollTo(first + Rows());
    } else {
        return;
    }
    event->type = GE_NONE;
}

KEYHELP::KEYHELP()
    : window(0, 0, kWindowW, kWindowH, "Keys"),
      list(new HelpList(2, 2, kWindowW - 10, kWindowH - 22)) {
    window.client->Insert(list);
}

void ShowKeyHelp() {
    KEYHELP help;
    ShowModal(&help.window);
}

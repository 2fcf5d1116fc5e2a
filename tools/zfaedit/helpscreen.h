// F1: the editor's keys and mouse actions in a scrollable window.
#pragma once
#include <cstdint>

#include "gui.h"

// One line of the list: a group heading when `key` is null.
struct HELPLINE {
    const char* key;
    const char* text;
};
extern const HELPLINE gHelpLines[];
extern const int32_t gHelpLineCount;

// The list in a sunken box with a scroll bar; arrows, PgUp, PgDn, Home and End
// scroll it, as do presses on the bar; F1 ends the dialog.
class HelpList : public Widget {
public:
    HelpList(int32_t x, int32_t y, int32_t w, int32_t h);
    void Paint(int32_t x, int32_t y, bool focused) override;
    void HandleEvent(GEVENT* event) override;

    int32_t Rows() const;      // lines that fit
    int32_t MaxFirst() const;  // the last line that can be the first shown
    int32_t first = 0;         // the line shown at the top

private:
    void ScrollTo(int32_t line);
    void Thumb(int32_t* y, int32_t* h) const;  // the thumb's rows from the widget's top
};

// The key help window holding its list.
struct KEYHELP {
    KEYHELP();
    Window window;
    HelpList* list;  // owned by the window
};

// Opens the key help over the screen and waits for Esc, Enter or F1; the screen
// under it is restored.
void ShowKeyHelp();

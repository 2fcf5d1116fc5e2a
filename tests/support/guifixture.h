// The GUI's test bench: GUI.RFF with the test font and cursor opened for each
// test, the keyboard handler, the mouse at rest and a clean frame.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include "guidata.h"
#include "pc/kbc.h"
#include "pc/mouse33.h"
#include "toolkit/key.h"
#include "toolkit/mouse.h"

namespace guitest {

// Runs `body` with stdout on stderr, where death tests look for reports.
template <typename F>
void ToStderr(F body) {
    dup2(2, 1);
    body();
}

// A key pressed and released through the keyboard controller.
inline void Press(uint8_t code) {
    kbcKeyEvent(code, true);
    kbcKeyEvent(code, false);
}

class GuiTest : public ::testing::Test {
protected:
    TempDir dir;
    ChangeDir cd{dir.path()};
    Bytes font = TestFont();

    void SetUp() override {
        StartEngine();
        OpenGuiRes({{"MOUSE1", ".ZBM", TestCursor()}, {"FONT1", ".ZFN", font}});
        keyInstall();
        keyFlushStream();
        std::memset(keystatus, 0, sizeof keystatus);
        mouseDriverButtons(0);
        Mouse::SetRange(kW, kH);
        Mouse::Read(1);
        gOnFrame = nullptr;
        SetBlinkOn();
        gfxSetClip(0, 0, kW, kH);
        std::memset(Frame(), 0, kW * kH);
    }
    void TearDown() override {
        gOnFrame = nullptr;
        keyRemove();
        pFont = nullptr;
    }
    void OpenGuiRes(const std::vector<RFF_ENTRY>& set) {
        guitest::OpenGuiRes(dir / "GUI.RFF", set);
    }
    const ZFONT* Font() const { return reinterpret_cast<const ZFONT*>(font.data()); }
};

}  // namespace guitest

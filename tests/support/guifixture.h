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

// GUI.RFF with the test cursor and `font` in the current folder as gGuiRes,
// for a fixture with a heap of its own, and the mouse at rest over a width x
// height screen.
inline void OpenGuiOverScreen(const Bytes& font, int32_t width, int32_t height) {
    WriteBytes("GUI.RFF", rffBuild({{"MOUSE1", ".ZBM", TestCursor()}, {"FONT1", ".ZFN", font}}));
    ReopenGuiRes("GUI.RFF");
    mouseDriverButtons(0);
    Mouse::SetRange(width, height);
    Mouse::Read(1);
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

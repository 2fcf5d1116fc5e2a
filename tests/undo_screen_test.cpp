// The command loop on the headless screen: what the message line and the
// window's title say as the history moves.
#include <gtest/gtest.h>

#include <string>

#include "editloop.h"
#include "editorscreen.h"
#include "undo.h"

namespace {

class UndoScreen : public EditorScreenTest {
protected:
    void SetUp() override {
        EditorScreenTest::SetUp();
        LoadTiles({Solid(0, 0, 0), Solid(8, 8, 40)});
    }

    // Runs the loop on an animation of `frames` frames. Every kPages pages the next of
    // `keys` is tapped with its modifiers held; `check` sees the last page before the
    // next one, its number from 0.
    static constexpr int kPages = 8;
    struct Keys {
        std::vector<uint8_t> held;
        uint8_t key;
    };
    void Run(int32_t frames, const std::vector<Keys>& keys,
             const std::function<void(size_t, const Page&)>& check) {
        zfa.nFrames = frames;
        for (int32_t f = 0; f < frames; f++) zfa.frames[f].layers[0] = Layer(1);
        gZFA = static_cast<EditZFA*>(Resource::Alloc(kEditBufferSize));
        memcpy(static_cast<void*>(gZFA), &zfa, sizeof zfa);
        bool quit = false;
        step = [&](int n, const Page& page) {
            Ticks(1);
            const size_t i = size_t(n / kPages);
            if (quit || i > keys.size()) return;
            if (n % kPages == kPages - 1) {
                for (uint8_t code : keys[i].held) kbcKeyEvent(code, false);
                check(i, page);
            } else if (n % kPages == 0) {
                if (i == keys.size()) {
                    quit = true;
                    Tap(kScanEsc);
                    return;
                }
                for (uint8_t code : keys[i].held) kbcKeyEvent(code, true);
                Tap(keys[i].key);
            }
        };
        EditLoop();
        step = nullptr;
        EXPECT_EQ(gZFA, nullptr);
    }

    static TILE_FRAME Layer(int32_t id) {
        TILE_FRAME t{};
        t.id = id;
        t.zoom = 0x10000;
        return t;
    }
};

const std::vector<uint8_t> kCtrl = {kScanLCtrl}, kCtrlShift = {kScanLCtrl, kScanLShift};

TEST_F(UndoScreen, TheMessageLineAndTheTitleFollowTheHistory) {
    struct Expect {
        const char* message;
        bool marked;
    };
    // What the screen shows after each of the keys.
    const std::vector<Keys> keys = {{kCtrl, kScanZ},      {kCtrlShift, kScanZ}, {{}, kScanEquals},
                                    {{}, kScanDel},       {kCtrl, kScanZ},      {kCtrl, kScanZ},
                                    {kCtrlShift, kScanZ}, {kCtrl, kScanZ}};
    const Expect expect[] = {
        {"Nothing to undo", false},
        {"Nothing to redo", false},
        {nullptr, true},
        {nullptr, true},
        {"Undo: delete layer", true},
        {"Undo: ticks per frame", false},
        {"Redo: ticks per frame", true},
        {"Undo: ticks per frame", false},
    };
    size_t checked = 0;
    Run(2, keys, [&](size_t n, const Page& page) {
        const Expect& e = expect[n];
        if (e.message) {
            EXPECT_TRUE(ShowsText(page, 0, 0, e.message, 15)) << n << " " << e.message;
        }
        EXPECT_EQ(title.ends_with(" *"), e.marked) << n << " " << title;
        checked++;
    });
    EXPECT_EQ(checked, std::size(expect));
}

TEST_F(UndoScreen, DuplicateInAFullAnimationSaysSo) {
    bool seen = false;
    Run(kMaxFrames, {{{}, kScanD}}, [&](size_t, const Page& page) {
        seen = true;
        EXPECT_TRUE(ShowsText(page, 0, 0, "Animation full (1024 frames)", 15));
        EXPECT_EQ(gZFA->nFrames, kMaxFrames);
    });
    EXPECT_TRUE(seen);
}

}  // namespace

// The editor in a real window under a private X server, driven by real X key
// and mouse events from xdotool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After gtest: the X11 headers define None and Bool.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "editordata.h"
#include "testutil.h"
#include "xpixels.h"
#include "xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;

// The editor running in the background.
class Editor {
public:
    Editor(const std::string& dir, const std::vector<std::string>& args) {
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            setenv("TORVE_DISPLAY", "window", 1);
            unsetenv("TORVE_SCRIPT");
            std::vector<char*> argv{const_cast<char*>(ZFAEDIT_PATH)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(ZFAEDIT_PATH, argv.data());
            _exit(127);
        }
    }
    ~Editor() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Whether the running editor has a file mapped whose name starts `prefix`.
    bool Maps(const std::string& prefix) const {
        std::istringstream lines(ReadText("/proc/" + std::to_string(pid_) + "/maps"));
        for (std::string line; std::getline(lines, line);) {
            const size_t slash = line.rfind('/');
            if (slash != std::string::npos && line.compare(slash + 1, prefix.size(), prefix) == 0)
                return true;
        }
        return false;
    }
    // The exit status once it has ended within `seconds`, else -1.
    int Wait(int seconds) {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (status_ < 0 && Clock::now() < end) {
            int s;
            if (waitpid(pid_, &s, WNOHANG) == pid_)
                status_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Polls `done` for up to `seconds`.
template <typename F>
bool Eventually(F done, int seconds = 20) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

TEST(EditorWindow, PickMoveSaveAndQuitWithRealEvents) {
    const std::string xdotool = FindProgram("xdotool");
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
    Xvfb server;
    if (!server.ok()) GTEST_SKIP() << "no Xvfb to run a window in";
    TempDir dir;
    ASSERT_TRUE(WriteEditorData(dir.path(), MAKEGUI_PATH));
    auto z0 = NewZfa();
    z0->nFrames = 1;
    z0->frames[0].layers[0] = Layer(1, 0, 0);
    WriteBytes(dir / "DEMO.ZFA", ZfaBytes(*z0));

    Editor editor(dir.path(), {"demo"});
    auto x = [&](const std::vector<std::string>& args) {
        return RunProgram(xdotool, args, dir.path(), {}, "", 30);
    };
    std::string id;
    ASSERT_TRUE(Eventually([&] {
        id = Trim(x({"search", "--name", "^ZFAEDIT - "}).out);
        return !id.empty() && id.find('\n') == std::string::npos;
    })) << "no editor window";
    EXPECT_EQ(Trim(x({"getwindowname", id}).out), "ZFAEDIT - demo.ZFA");
    EXPECT_TRUE(editor.Maps("libtorve_window.so")) << "the window module is loaded";
    EXPECT_TRUE(editor.Maps("libSDL2")) << "and SDL with it";
    ASSERT_EQ(x({"windowfocus", "--sync", id}).status, 0);

    // Tile 1 becomes tile 2 in the picker, then the left button drags the layer right.
    ASSERT_EQ(x({"key", "--delay", "150", "v", "Right", "Return"}).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(x({"mousedown", "1"}).status, 0);
    for (int i = 0; i < 10; i++) {  // over half a second, so that a busy machine sees it
        x({"mousemove_relative", "--", "8", "0"});
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    ASSERT_EQ(x({"mouseup", "1"}).status, 0);
    EXPECT_TRUE(Eventually([&] {
        return Trim(x({"getwindowname", id}).out) == "ZFAEDIT - demo.ZFA *";
    })) << "the title marks unsaved changes";

    // What the window shows: the dark view with the status lines and the tile.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    int w = 0, h = 0;
    const std::vector<uint32_t> shot = XWindowPixels(display, std::stoul(id), w, h);
    XCloseDisplay(display);
    ASSERT_EQ(shot.size(), size_t(w) * size_t(h));
    size_t lit = 0;
    for (uint32_t p : shot) lit += p != 0;
    EXPECT_GT(lit, 100u) << "status text and the tile are drawn";
    EXPECT_LT(lit, shot.size() / 4) << "the view is cleared";

    ASSERT_EQ(x({"key", "F2"}).status, 0);
    EXPECT_TRUE(Eventually([&] { return FileExists(dir / "DEMO.BAK"); }));
    EXPECT_TRUE(Eventually([&] {
        return Trim(x({"getwindowname", id}).out) == "ZFAEDIT - demo.ZFA";
    }));
    ASSERT_EQ(x({"key", "Escape"}).status, 0);
    EXPECT_EQ(editor.Wait(20), 0);

    auto z = ReadZfa(dir / "DEMO.ZFA");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->frames[0].layers[0].id, 2);
    EXPECT_GT(z->frames[0].layers[0].x, 0) << "moved by the drag";
    EXPECT_EQ(z->frames[0].layers[0].y, 0);
    EXPECT_EQ(ReadBytes(dir / "DEMO.BAK"), ZfaBytes(*z0));
}

// The editor started on DEMO.ZFA (one layer of tile 1 at 0, 0) in a window of
// a private X server, focused, with xdotool to drive it.
class WindowedEditor : public testing::Test {
protected:
    void SetUp() override {
        xdotool_ = FindProgram("xdotool");
        if (xdotool_.empty()) GTEST_SKIP() << "xdotool is not installed";
        server_ = std::make_unique<Xvfb>();
        if (!server_->ok()) GTEST_SKIP() << "no Xvfb to run a window in";
        ASSERT_TRUE(WriteEditorData(dir_.path(), MAKEGUI_PATH));
        auto z = NewZfa();
        z->nFrames = 1;
        z->frames[0].layers[0] = Layer(1, 0, 0);
        WriteBytes(dir_ / "DEMO.ZFA", ZfaBytes(*z));
        editor_ = std::make_unique<Editor>(dir_.path(), std::vector<std::string>{"demo"});
        ASSERT_TRUE(Eventually([&] {
            id_ = Trim(X({"search", "--name", "^ZFAEDIT - "}).out);
            return !id_.empty() && id_.find('\n') == std::string::npos;
        })) << "no editor window";
        ASSERT_EQ(X({"windowfocus", "--sync", id_}).status, 0);
        // The window's size, from "WIDTH=..." and "HEIGHT=..." lines.
        std::istringstream lines(X({"getwindowgeometry", "--shell", id_}).out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("WIDTH=", 0) == 0) width_ = std::stoi(line.substr(6));
            if (line.rfind("HEIGHT=", 0) == 0) height_ = std::stoi(line.substr(7));
        }
        ASSERT_GT(width_, 0);
        ASSERT_GT(height_, 0);
    }
    void TearDown() override { editor_.reset(); }

    RunResult X(const std::vector<std::string>& args) {
        return RunProgram(xdotool_, args, dir_.path(), {}, "", 30);
    }
    std::string Title() { return Trim(X({"getwindowname", id_}).out); }
    bool TitleBecomes(const std::string& title) {
        return Eventually([&] { return Title() == title; });
    }
    // The pointer to (x, y) of the window.
    void MoveTo(int x, int y) {
        ASSERT_EQ(X({"mousemove", "--window", id_, std::to_string(x), std::to_string(y)}).status,
                  0);
    }
    // The picture's place in the window (at 4:3) and the 640 x 400 point under
    // the centre of window pixel (x, y).
    int PictureX(int x) const { return Scale(x - Left(), PictureW(), 640); }
    int PictureY(int y) const { return Scale(y - Top(), PictureH(), 400); }
    int PictureW() const { return std::min(width_, height_ * 4 / 3); }
    int PictureH() const { return PictureW() * 3 / 4; }
    int Left() const { return (width_ - PictureW()) / 2; }
    int Top() const { return (height_ - PictureH()) / 2; }
    // The window pixel whose centre falls on picture point (px, py).
    int WindowX(int px) const { return Left() + (px * PictureW() + PictureW() / 2) / 640; }
    int WindowY(int py) const { return Top() + (py * PictureH() + PictureH() / 2) / 400; }
    static int Scale(int at, int size, int range) {
        return std::clamp(int((int64_t(at) * 2 + 1) * range / (2 * size)), 0, range - 1);
    }
    // Saves with F2, quits with Esc and reads the animation back.
    std::unique_ptr<ZFA> SaveAndQuit() {
        EXPECT_EQ(X({"key", "F2"}).status, 0);
        EXPECT_TRUE(Eventually([&] { return FileExists(dir_ / "DEMO.BAK"); }));
        EXPECT_TRUE(TitleBecomes("ZFAEDIT - demo.ZFA"));
        EXPECT_EQ(X({"key", "Escape"}).status, 0);
        EXPECT_EQ(editor_->Wait(20), 0);
        return ReadZfa(dir_ / "DEMO.ZFA");
    }

    std::string xdotool_;
    std::unique_ptr<Xvfb> server_;
    TempDir dir_;
    std::unique_ptr<Editor> editor_;
    std::string id_;
    int width_ = 0, height_ = 0;
};

// The pointer is not captured: it leaves the window as the user moves it.
TEST_F(WindowedEditor, PointerIsFreeAtStart) {
    EXPECT_EQ(Title(), "ZFAEDIT - demo.ZFA");
    ASSERT_EQ(X({"mousemove", "--sync", "5", "5"}).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // frames of the editor's
    const std::string where = X({"getmouselocation", "--shell"}).out;
    EXPECT_THAT(where, testing::HasSubstr("X=5\nY=5\n")) << "the pointer stays where it was put";
}

// A drag a pixel at a time moves the layer by what the pointer moved in the
// picture, to the pixel: the editor's pointer is where the host's stands.
TEST_F(WindowedEditor, SlowDragMovesTheLayerByThePointersMotion) {
    const int x0 = Left() + PictureW() / 2, y0 = Top() + PictureH() / 2;
    MoveTo(x0, y0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(X({"mousedown", "1"}).status, 0);
    int x = x0, y = y0;
    for (int i = 0; i < 24; i++) {  // slow: several frames for every pixel
        x += 1;
        y += i % 2;
        MoveTo(x, y);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    ASSERT_EQ(X({"mouseup", "1"}).status, 0);
    ASSERT_TRUE(TitleBecomes("ZFAEDIT - demo.ZFA *"));
    auto z = SaveAndQuit();
    ASSERT_TRUE(z);
    EXPECT_EQ(z->frames[0].layers[0].x, PictureX(x) - PictureX(x0));
    EXPECT_EQ(z->frames[0].layers[0].y, PictureY(y) - PictureY(y0));
    EXPECT_GT(z->frames[0].layers[0].x, 0);
}

// A press of 10 ms on "No" of the "Save Changes?" question quits without saving.
TEST_F(WindowedEditor, ShortClickOnADialogButtonActs) {
    ASSERT_EQ(X({"key", "Right"}).status, 0);  // a change, so that Esc asks
    ASSERT_TRUE(TitleBecomes("ZFAEDIT - demo.ZFA *"));
    const Bytes before = ReadBytes(dir_ / "DEMO.ZFA");
    ASSERT_EQ(X({"key", "Escape"}).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the dialog comes up
    // "&No": 60 x 20 at 68, 4 of the client of a 202 x 46 window in the middle.
    MoveTo(WindowX(219 + 3 + 68 + 30), WindowY(177 + 15 + 4 + 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(X({"mousedown", "1", "sleep", "0.01", "mouseup", "1"}).status, 0);
    EXPECT_EQ(editor_->Wait(20), 0) << "the editor quits";
    EXPECT_EQ(ReadBytes(dir_ / "DEMO.ZFA"), before) << "without saving";
}

// Keys sent faster than the frames keep their modifiers: Ctrl+F2 is Save As,
// and the name typed with Shift held for the capitals is the file's.
TEST_F(WindowedEditor, CtrlF2AndTypedCapitals) {
    ASSERT_EQ(X({"key", "Right"}).status, 0);
    ASSERT_TRUE(TitleBecomes("ZFAEDIT - demo.ZFA *"));
    ASSERT_EQ(X({"key", "ctrl+F2"}).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<std::string> keys = {"key"};
    for (int i = 0; i < 12; i++) keys.push_back("BackSpace");
    ASSERT_EQ(X(keys).status, 0);
    ASSERT_EQ(X({"type", "AbC_01"}).status, 0);
    ASSERT_EQ(X({"key", "Return"}).status, 0);
    EXPECT_TRUE(TitleBecomes("ZFAEDIT - AbC_01.ZFA")) << Title();
    EXPECT_TRUE(FileExists(dir_ / "AbC_01.ZFA")) << testing::PrintToString(ListDir(dir_.path()));
    ASSERT_EQ(X({"key", "Escape"}).status, 0);
    EXPECT_EQ(editor_->Wait(20), 0);
}

// Ctrl+F10 captures the mouse, and the title tells how to free it again.
TEST_F(WindowedEditor, CapturedMouseIsNamedInTheTitle) {
    ASSERT_EQ(X({"key", "ctrl+F10"}).status, 0);
    EXPECT_TRUE(TitleBecomes("ZFAEDIT - demo.ZFA (Ctrl+F10 frees the mouse)")) << Title();
    ASSERT_EQ(X({"key", "ctrl+F10"}).status, 0);
    EXPECT_TRUE(TitleBecomes("ZFAEDIT - demo.ZFA")) << Title();
    ASSERT_EQ(X({"key", "Escape"}).status, 0);
    EXPECT_EQ(editor_->Wait(20), 0);
}

// PrintScreen saves what the window shows and names the file on the message
// line: a second picture of the still screen differs from the first by it.
TEST_F(WindowedEditor, PrintScreenSavesThePictureAndSaysItsName) {
    WriteBytes(dir_ / "TORVE000.PNG", {1, 2, 3});  // taken: the next name is written
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(X({"key", "Print"}).status, 0);
    ASSERT_TRUE(Eventually([&] { return FileExists(dir_ / "TORVE001.PNG"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the message is shown
    ASSERT_EQ(X({"key", "Print"}).status, 0);
    ASSERT_TRUE(Eventually([&] { return FileExists(dir_ / "TORVE002.PNG"); }));
    ASSERT_EQ(X({"key", "Escape"}).status, 0);
    EXPECT_EQ(editor_->Wait(20), 0);

    EXPECT_EQ(ReadBytes(dir_ / "TORVE000.PNG"), (Bytes{1, 2, 3}));
    const Bytes first = ReadBytes(dir_ / "TORVE001.PNG"), second = ReadBytes(dir_ / "TORVE002.PNG");
    EXPECT_GT(first.size(), 8u);
    EXPECT_NE(first, second) << "the second picture shows the message";
}

}  // namespace

// The editor in a real window under a private X server, driven by real X key
// and mouse events from xdotool.
#include <gtest/gtest.h>
// After gtest: the X11 headers define None and Bool.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// PrintScreen saves what the window shows and names the file on the message
// line: a second picture of the still screen differs from the first by it.
TEST(EditorWindow, PrintScreenSavesThePictureAndSaysItsName) {
    const std::string xdotool = FindProgram("xdotool");
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
    Xvfb server;
    if (!server.ok()) GTEST_SKIP() << "no Xvfb to run a window in";
    TempDir dir;
    ASSERT_TRUE(WriteEditorData(dir.path(), MAKEGUI_PATH));
    WriteBytes(dir / "TORVE000.PNG", {1, 2, 3});  // taken: the next name is written

    Editor editor(dir.path(), {});
    auto x = [&](const std::vector<std::string>& args) {
        return RunProgram(xdotool, args, dir.path(), {}, "", 30);
    };
    std::string id;
    ASSERT_TRUE(Eventually([&] {
        id = Trim(x({"search", "--name", "^ZFAEDIT - "}).out);
        return !id.empty() && id.find('\n') == std::string::npos;
    })) << "no editor window";
    ASSERT_EQ(x({"windowfocus", "--sync", id}).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    ASSERT_EQ(x({"key", "Print"}).status, 0);
    ASSERT_TRUE(Eventually([&] { return FileExists(dir / "TORVE001.PNG"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the message is shown
    ASSERT_EQ(x({"key", "Print"}).status, 0);
    ASSERT_TRUE(Eventually([&] { return FileExists(dir / "TORVE002.PNG"); }));
    ASSERT_EQ(x({"key", "Escape"}).status, 0);
    EXPECT_EQ(editor.Wait(20), 0);

    EXPECT_EQ(ReadBytes(dir / "TORVE000.PNG"), (Bytes{1, 2, 3}));
    const Bytes first = ReadBytes(dir / "TORVE001.PNG"), second = ReadBytes(dir / "TORVE002.PNG");
    EXPECT_GT(first.size(), 8u);
    EXPECT_NE(first, second) << "the second picture shows the message";
}

}  // namespace

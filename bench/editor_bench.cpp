// CPU and memory of the editor in its window (under a private X server when
// there is no display): sitting idle on an animation for 10 s, and while a
// layer is dragged with the left button, the mouse moving every frame (60 times
// a second); and idle on HALL.ZFA, the demo's animation of eight layers with an
// animated tile (the demo's data when ./run demo has made demo-data/, else a
// fixture of the same build made here).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "editordata.h"
#include "engine/art.h"
#include "testutil.h"
#include "xvfb.h"

namespace {

constexpr int kSeconds = 10;

// User and system time of a process, in seconds.
double ProcessCpu(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; i++) {
        if (i == 14) utime = std::stoul(field);
        if (i == 15) stime = std::stoul(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Resident memory of a process, now and at its peak, in MiB.
std::pair<double, double> ProcessMemory(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    double rss = 0, peak = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::stod(line.substr(6)) / 1024;
        if (line.rfind("VmHWM:", 0) == 0) peak = std::stod(line.substr(6)) / 1024;
    }
    return {rss, peak};
}

// The demo's HALL.ZFA and what it needs, when ./run demo has made them.
bool CopyDemoData(const std::string& dir) {
    namespace fs = std::filesystem;
    const fs::path demo = fs::path(SOURCE_DIR) / "demo-data";
    if (!fs::exists(demo / "HALL.ZFA")) return false;
    for (const char* name : {"HALL.ZFA", "TORVE.RFF", "GUI.RFF", "TILES000.ART"})
        fs::copy_file(demo / name, fs::path(dir) / name);
    return true;
}

// HALL.ZFA's build on the editor's fixture: eight frames, every layer used,
// tile 6 animated (three more frames forward, every fourth tick), as in the demo.
void WriteHallFixture(const std::string& dir) {
    std::vector<ArtTile> tiles(std::begin(kEditorTiles), std::end(kEditorTiles));
    tiles.push_back({24, 24, picanmMake(3, PA_FORWARD, 0, 0, 2)});
    for (int i = 0; i < 10; i++) tiles.push_back({int16_t(20 + 8 * i), int16_t(12 + 4 * i)});
    WriteBytes(dir + "/TILES000.ART", MakeArt(0, tiles));
    auto z = NewZfa();
    z->nFrames = 8;
    z->ticksPerFrame = 10;
    for (int f = 0; f < z->nFrames; f++) {
        TILE_FRAME* l = z->frames[f].layers;
        l[0] = Layer(16, -160, -100);
        l[1] = Layer(6, -16, 2);
        l[2] = Layer(14, 0, 52, 0x10000, kFlagTranslucent);
        l[3] = Layer(1, -70, 20);
        l[4] = Layer(2 + f % 4, -70, -8);
        l[5] = Layer(1, 70, 20);
        l[6] = Layer(2 + (f + 2) % 4, 70, -8);
        l[7] = Layer(15, 64, -50, 0x10000 + f * 0x4000);
        l[7].angle = int16_t(f * 128);
    }
    WriteBytes(dir + "/HALL.ZFA", ZfaBytes(*z));
}

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

enum class Data { Demo, Hall };

void EditorRun(benchmark::State& state, Data data, bool drag) {
    static const std::unique_ptr<Xvfb> server =
        std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") ? nullptr
                                                                 : std::make_unique<Xvfb>();
    const std::string xdotool = FindProgram("xdotool");
    if (xdotool.empty() || (server && !server->ok())) {
        state.SkipWithError("needs xdotool and a display (or Xvfb)");
        return;
    }
    TempDir dir;
    const char* name = "demo";
    if (data == Data::Hall) {
        name = "HALL";
        if (CopyDemoData(dir.path())) {
            state.SetLabel("demo-data/HALL.ZFA");
        } else if (WriteEditorData(dir.path(), MAKEGUI_PATH)) {
            WriteHallFixture(dir.path());
            state.SetLabel("HALL.ZFA fixture");
        } else {
            state.SkipWithError("cannot write the editor's data");
            return;
        }
    } else {
        if (!WriteEditorData(dir.path(), MAKEGUI_PATH)) {
            state.SkipWithError("cannot write the editor's data");
            return;
        }
        // A demo animation: 12 frames of four layers.
        auto z = NewZfa();
        z->nFrames = 12;
        for (int f = 0; f < z->nFrames; f++)
            for (int l = 0; l < 4; l++)
                z->frames[f].layers[l] = Layer(1 + (f + l) % 5, l * 20 - 30, f - 6);
        WriteBytes(dir / "DEMO.ZFA", ZfaBytes(*z));
    }

    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        setenv("TORVE_DISPLAY", "window", 1);
        execl(ZFAEDIT_PATH, ZFAEDIT_PATH, name, static_cast<char*>(nullptr));
        _exit(127);
    }
    auto x = [&](const std::vector<std::string>& args) {
        return RunProgram(xdotool, args, dir.path(), {}, "", 60);
    };
    std::string id;
    for (int i = 0; i < 200 && (id = Trim(x({"search", "--name", "^ZFAEDIT - "}).out)).empty(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (id.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        state.SkipWithError("the editor's window did not appear");
        return;
    }
    x({"windowfocus", "--sync", id});
    std::this_thread::sleep_for(std::chrono::seconds(1));  // past the start-up

    for (auto _ : state) {
        const double cpu0 = ProcessCpu(pid);
        const auto wall0 = std::chrono::steady_clock::now();
        if (drag) {
            // One xdotool run: button down, a move every 1/60 s (right, then left, by
            // turns every half second), button up.
            std::vector<std::string> moves = {"mousedown", "1"};
            for (int i = 0; i < kSeconds * 60; i++) {
                const std::string dx = i / 30 % 2 ? "-6" : "6";
                moves.insert(moves.end(), {"mousemove_relative", "--", dx, "0", "sleep", "0.0166"});
            }
            moves.insert(moves.end(), {"mouseup", "1"});
            x(moves);
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100.0 * (ProcessCpu(pid) - cpu0) / wall;
        const auto [rss, peak] = ProcessMemory(pid);
        state.counters["rss_mib"] = rss;
        state.counters["peak_rss_mib"] = peak;
    }
    // A drag that reached the editor moved the layer: the title marks the change.
    const std::string title = Trim(x({"getwindowname", id}).out);
    if (drag && title.substr(title.size() - 2) != " *")
        state.SkipWithError("the drag moved nothing");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

void BM_EditorIdle(benchmark::State& state) {
    EditorRun(state, Data::Demo, false);
}
void BM_EditorDrag(benchmark::State& state) {
    EditorRun(state, Data::Demo, true);
}
// Targets: under 32 MiB resident, under 3 % of a core.
void BM_EditorIdleOnHall(benchmark::State& state) {
    EditorRun(state, Data::Hall, false);
}

BENCHMARK(BM_EditorIdle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_EditorDrag)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_EditorIdleOnHall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

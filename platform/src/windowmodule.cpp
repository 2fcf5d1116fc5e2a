// Loads the window back-end on first need.
#include "pc/windowmodule.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc/display.h"
#include "pc/kbc.h"
#include "pc/mouse33.h"
#include "pc/png.h"
#include "pc/script.h"
#include "pc/window.h"

// TORVE_WINDOW_MODULE (the file name) and TORVE_WINDOW_MODULE_DIR (the
// installed folder relative to the programs') come from the build.

namespace {

using Create = decltype(&windowBackendCreate);

// The running program's folder with a trailing '/', or "" when unknown (never
// the current folder or the library path: only the program's own module loads).
std::string ProgramDir() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    const std::string file(path, size_t(n));
    return file.substr(0, file.rfind('/') + 1);
}

std::string gWhy;  // why the module did not load

// The module's maker, or null with the reason in gWhy: that of a module found
// but not loadable, else that of the first place.
Create Load() {
    const std::string dir = ProgramDir();
    std::string why = "the program's folder is unknown";
    // Never relative to the current folder.
    const std::vector<std::string> places =
        dir.empty() ? std::vector<std::string>{}
                    : std::vector<std::string>{dir, dir + TORVE_WINDOW_MODULE_DIR "/"};
    for (const std::string& place : places) {
        const std::string path = place + TORVE_WINDOW_MODULE;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module) {
            if (void* create = dlsym(module, "windowBackendCreate"))
                return reinterpret_cast<Create>(create);
            why = dlerror();
            dlclose(module);
        } else if (place == dir || access(path.c_str(), F_OK) == 0) {
            why = dlerror();
        }
    }
    gWhy = "the window module does not load (" + why + ")";
    return nullptr;
}

}  // namespace

const WINDOW_PLATFORM& windowPlatform() {
    static const WINDOW_PLATFORM platform = {
        displayToRgb,           kbcKeyEvent,  mouseDriverMove, mouseDriverHostPlace,
        mouseDriverHostButtons, scriptActive, pngWriteRgb,     displayShotSaved,
    };
    return platform;
}

DisplayBackend* windowModuleCreate(const char** why) {
    if (!displayHostNamed()) {
        *why = "no display (DISPLAY is not set)";
        return nullptr;
    }
    static const Create create = Load();
    if (!create) {
        *why = gWhy.c_str();
        return nullptr;
    }
    return create(&windowPlatform(), why);
}

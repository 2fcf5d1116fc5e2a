// Loads the window back-end on first need.
#include "pc/windowmodule.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc/display.h"

// TORVE_WINDOW_MODULE (the file name) and TORVE_WINDOW_MODULE_DIR (the
// installed folder relative to the programs') come from the build.

namespace {

using Create = DisplayBackend* (*)();

// The running program's folder with a trailing '/', or "" when unknown (never
// the current folder or the library path: only the program's own module loads).
std::string ProgramDir() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    const std::string file(path, size_t(n));
    return file.substr(0, file.rfind('/') + 1);
}

// The module's maker, or null after saying why there is none. The reason given
// is that of a module found but not loadable, else that of the first place.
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
    std::fprintf(stderr, "Cannot load the window back-end: %s\n", why.c_str());
    return nullptr;
}

}  // namespace

DisplayBackend* windowModuleCreate() {
    if (!displayHostNamed()) return nullptr;
    static const Create create = Load();
    return create ? create() : nullptr;
}

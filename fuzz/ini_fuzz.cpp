// INI files and the lookups the programs make in them.
#include <initializer_list>

#include "harness.h"
#include "toolkit/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // IniFile is given a file name, so the input has to be on disk before the constructor runs.
    fuzzWriteFile("FUZZ.INI", data, size);
    fuzzArm();
    if (setjmp(gFuzzEnd) == 0) {
        IniFile ini("FUZZ.INI");
        // The results are dropped: what counts is that the lookups run over arbitrary file
        // contents.
        ini.GetKeyInt("View", "Gamma", 0);
        for (const char* key : {"NumPalLookups", "WeightR", "WeightG", "WeightB", "MaxDark"})
            ini.GetKeyInt(nullptr, key, 1);
        ini.GetKeyString(nullptr, "GamePal", "");
        ini.GetKeyString("", "", "");
        ini.GetKeyString("View", "", "");
    }
    fuzzDisarm();
    return 0;
}

// The window back-end as a loadable module, so that a program maps SDL and the
// X libraries only when it opens a window. The module reaches the virtual PC
// only through the functions handed to it (windowPlatform).
#pragma once

class DisplayBackend;

// A window maker for displaySetWindowMaker: without a display named, null
// without loading anything; else the module's windowBackendCreate. The module
// is looked for next to the program (a build's bin/), then where it is
// installed (PREFIX/lib/torve_tools beside PREFIX/bin). Without a window,
// *why says why (a display missing or not answering, a module not loadable).
DisplayBackend* windowModuleCreate(const char** why);

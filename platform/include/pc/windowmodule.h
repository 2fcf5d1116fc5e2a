// The window back-end as a loadable module, so that a program maps SDL and the
// X, GL and sound libraries only when it opens a window. The module resolves
// the virtual PC from the program, which exports it: one copy of its state.
#pragma once

class DisplayBackend;

// A window maker for displaySetWindowMaker: without a display named, null
// without loading anything; else the module's windowBackendCreate. The module
// is looked for next to the program (a build's bin/), then where it is
// installed (PREFIX/lib/torve_tools beside PREFIX/bin). A module that cannot be
// loaded is reported on stderr, once, and gives no window.
DisplayBackend* windowModuleCreate();

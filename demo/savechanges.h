// The editor's "Save Changes?" question, as the demo and the benchmark show it.
#pragma once
#include "gui.h"

inline Window* NewSaveChangesWindow() {
    auto* window = new Window(59, 80, 202, 46, "Save Changes?");
    window->client->Insert(new TextButton(4, 4, 60, 20, "&Yes", MR_YES));
    window->client->Insert(new TextButton(68, 4, 60, 20, "&No", MR_NO));
    window->client->Insert(new TextButton(132, 4, 60, 20, "&Cancel", MR_CANCEL));
    return window;
}

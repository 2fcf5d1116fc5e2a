// The interactive editor's command loop and its file dialogs.
#pragma once

// Runs until the user quits; then the edit buffer is released and gZFA is null.
void EditLoop();
// Asks for a name and saves; false when cancelled, left empty or not saved.
bool SaveAs();
// Asks for a name and loads it; false only when cancelled or left empty.
bool LoadAs();
// "Save Changes?": true to go on (saved, or changes dropped), false to abandon the command.
bool ChangeAcknowledge();

#pragma once
// Copy, Cut and Paste of notes and folders in the browser, through the
// system clipboard as a file list (CF_HDROP): what is copied or cut here
// pastes in a file manager, and what a file manager copied or cut pastes
// here. Nothing is ever overwritten: a taken name gets a number, as the
// default names do.

class ModeBrowser;

// Puts the chosen item on the clipboard: the list's note when the list has
// the focus, otherwise the tree's caret item unless it is "ROOT".
void copyChosenItem(ModeBrowser& browser);
// The same, marked as cut: the next Paste moves it.
void cutChosenItem(ModeBrowser& browser);
// Copies the clipboard's notes and folders, or moves them after a cut, into
// the folder of the tree's caret, and selects the last one pasted.
void pasteIntoChosenFolder(ModeBrowser& browser);

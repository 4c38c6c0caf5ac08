#pragma once
// What the browser tests share: settings naming a layout, notes and folders
// written below the program's folder, the tree, the list and the disk read
// back as text, and the user's taps, typing and menu commands.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"

class ProgramRun;

// Settings with the root folder "notes", the browser start mode and the
// given layout, ratios 40 and 50, plus `extra` lines.
std::string browserSettings(const std::string& layout, const std::string& extra = {});

// Makes a folder (and its parents) below the program's folder.
void makeFolder(const ProgramRun& program, const std::string& relativePath);

// The tree in control order, one line per item: two spaces per level below
// the top item, `folder "NAME"` or `note "NAME"`, and " selected" after the
// caret item.
std::vector<std::string> treeLines();
// The list's item texts in control order.
std::vector<std::string> listNames();
// Every entry below `root`, sorted by path, links not followed:
// `folder "a/b"`, `file "a/n.txt"` or `link "a/l"`.
std::vector<std::string> entriesBelow(const std::filesystem::path& root);
// A file's bytes; empty when it cannot be read.
std::string fileContent(const std::filesystem::path& path);

// A tree item by labels joined by "/", from "ROOT".
HTREEITEM treeItem(const std::u16string& labels);
std::u16string selectedTreeLabel();

// The user's taps on the real widgets, and the loop run until idle.
void tapTreeItem(const std::u16string& labels);
void doubleTapTreeItem(const std::u16string& labels);
void tapListItem(const std::u16string& name);
void doubleTapListItem(const std::u16string& name);
// Whether a label editor of the control has the focus.
bool labelEditorOpenIn(HWND control);
// The text in the label editor that has the focus; "(none)" without one.
std::u16string labelEditorText();
// Types into the open label editor and ends it with Enter.
void typeLabel(const std::u16string& text);

// A menu command as the soft-key bar sends it to the main window.
void chooseCommand(WORD command);
// Delete, with the question answered.
void deleteAnswering(int answer);

// The message boxes shown since start, as "CAPTION|TEXT".
std::vector<std::string> messageTexts();

// The main window, and the viewer's text as UTF-8.
HWND mainWindow();
std::string previewText();
std::string utf8(const std::u16string& text);

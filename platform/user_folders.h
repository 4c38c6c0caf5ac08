#pragma once
// The user's own folders, by the XDG base-directory rules: the home folder,
// and Pagelark's folders for configuration, state and run-time files. An
// XDG_* variable that holds a relative path is ignored, as the rules say.
// Each answer is an absolute path without a trailing separator, or empty
// when the folder cannot be known (no usable home folder, say). None of
// them creates anything except runtimeFolder.

#include <string>

namespace platform {

// $HOME when it names a folder, else the account's home folder.
std::u16string homeFolder();
// $XDG_CONFIG_HOME/pagelark, or ~/.config/pagelark.
std::u16string configFolder();
// $XDG_STATE_HOME/pagelark, or ~/.local/state/pagelark.
std::u16string stateFolder();
// $XDG_RUNTIME_DIR when it is a folder of the user's that only the user may
// enter; else a folder of our own in the temporary folder, made with mode
// 0700 and checked to be the user's own. Empty when neither can be had.
std::u16string runtimeFolder();

}  // namespace platform

#pragma once
// Where a start finds its settings. A file named on the command line is the
// only one tried. Otherwise the first that loads of "Pagelark.ini" in the
// current folder, the user's configuration file and
// "\PagelarkTest\Pagelark.txt". When none of them exists, this is a first
// start: the user's configuration file is written from the built-in
// settings, with a notes folder ~/Notes that gets a welcome note. A file
// that exists but does not load is left alone, and the record stays empty.

#include <string>

#include "platform/types.h"

class Settings;

// The settings file named on the command line; empty for the look-up.
void setSettingsFile(std::u16string path);
void loadStartSettings(Settings& settings);

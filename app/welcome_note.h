#pragma once
// The note a first start leaves in a new notes folder: it shows the markup,
// in the user's language where the program has it (Korean or English).

#include "platform/types.h"

struct WelcomeNote {
    LPCWSTR fileName;
    LPCWSTR text;  // lines joined by CR LF
};

WelcomeNote welcomeNote();

#pragma once
// The threads of the test's process, so that a test can see that the
// threads something started have ended.

#include <set>
#include <string>

// The threads of the process now, by id.
std::set<std::string> threadsNow();

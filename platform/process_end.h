#pragma once
// Inside the platform: the end of the process once the program has left
// its loop and everything it keeps has been written.

namespace platform {

// Ends the process with the exit code at once. What the system tears down
// as a process ends (its memory, page by page, and each of the folders'
// change watches) is left to a short-lived keeper process that shares the
// memory, holds the watches and ends once this process has.
void endProcess(int exitCode);

// Starts that keeper, with every signal of the calling thread blocked; the
// process is to end right after.
void leaveTeardownToKeeper();

// Ends the process as endProcess does and leaves its memory to the system:
// a tree of a million items, the folders' change watches and the notes read
// for Find would otherwise be freed one block at a time. Builds that look
// for leaks (AddressSanitizer) return instead, so that the caller frees
// everything as usual and a leak stays visible.
void endProcessUnlessCheckingLeaks(int exitCode);

// Whether windows destroyed now keep their widgets for the process end:
// once the program has asked to quit, unless the build looks for leaks.
// Freeing a tree of a million items one persistent index at a time would
// hold the quit up.
bool windowsAreLeftToProcessEnd();

}  // namespace platform

#pragma once
// How long a note may be, in UTF-16 characters. Every buffer that holds a
// note's text is sized from these, with one more place for the terminator.

#include <cstddef>

// The most a note file gives the program: what a viewer shows of it.
inline constexpr std::size_t kNoteLimit = 16384;
// The most the editor holds, so that its text and the terminator fit what
// GetWindowTextW reads with a count of kNoteLimit.
inline constexpr std::size_t kEditLimit = kNoteLimit - 1;
inline constexpr std::size_t kNoteBufferLength = kNoteLimit + 1;

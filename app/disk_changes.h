#pragma once
// What both modes need to follow changes that other programs make on disk:
// telling paths apart as the file system does, and reading a note into a
// viewer again without losing the reader's place.

#include <string_view>

#include "platform/platform.h"

class MemoViewer;

// True when the two texts name the same entry: either separator, a doubled
// one and a trailing one all count as the file system counts them.
bool isSamePath(std::u16string_view a, std::u16string_view b);
// True when `path` is `folder` itself or lies below it.
bool isInFolder(std::u16string_view path, std::u16string_view folder);
// True when the report is about the file at `path`: it changed, was made,
// or another entry took its name, or its folder was read again.
bool reportConcerns(const FILECHANGEINFO& change, std::u16string_view path);

// The viewer's scroll position, and the viewer showing a new text (or the
// file read again) at that position, as far as the new text reaches.
int viewerScrollPosition(const MemoViewer& viewer);
void keepViewerScrollPosition(MemoViewer& viewer, int position);

#pragma once
// The wide-character text streams note files are read and written with.
//
// Reading decodes the start of the file, 64 KiB: more than the longest note
// takes in any form, so a longer file reads as more than a note holds. It
// decodes UTF-8 (a leading byte-order mark skipped), UTF-16 with its
// byte-order mark, UTF-16 without one (told by where its NUL bytes fall),
// or else CP949 when all of it decodes as that. Bytes that decode as
// nothing, and NULs, become stand-in characters that writing turns back into
// the same bytes. NUL bytes in what is no text mark the file as binary.
// Every line break arrives as CR LF.
//
// Writing ("w") keeps the form the target already has (encoding and line
// ends), a new file is UTF-8 with LF. Saving is atomic: the target is
// replaced only when fclose has written all of it, and fclose reports a
// failed write. The replacing file keeps the owner, group and mode of the
// old one where the user may set them. A target that is a symbolic link is
// written through. Creating ("wx") makes a new file only: opening fails with
// EEXIST when the name is taken (by a link too), and so does fclose when it
// was taken meanwhile.

#include <cstdio>  // the C library's own fclose must be declared before the overload below

#include <cstddef>

#include "platform/types.h"

struct TextStream;

TextStream* _wfopen(LPCWSTR path, LPCWSTR mode);
// Reading as _wfopen "r" does, of a longer start of the file: at most
// `maxBytes` bytes are read, where "r" reads as much as a note holds.
TextStream* openTextStart(LPCWSTR path, std::size_t maxBytes);
LPWSTR fgetws(LPWSTR buffer, int count, TextStream* stream);
int fputws(LPCWSTR text, TextStream* stream);
// True when the file read holds bytes that are no text.
bool isBinaryStream(const TextStream* stream);
// The form (encoding and line ends) of the file a stream read. A new file
// ("wx") given a form is written in it, so a copy of a note keeps the
// note's form; without one it is UTF-8 with LF.
struct TextFileForm {
    int encoding = 0;
    int lineEnd = 0;
};
TextFileForm textFormOf(const TextStream* reading);
void setTextForm(TextStream* creating, TextFileForm form);
// 0 when everything was written and, for a stream opened for writing, the
// target replaced; EOF (-1) otherwise.
int fclose(TextStream* stream);

// What fputws and fclose return when they fail.
constexpr int kTextStreamFailed = -1;

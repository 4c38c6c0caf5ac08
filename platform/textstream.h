#pragma once
// The wide-character text streams note files are read and written with.
//
// Reading decodes UTF-8 (a leading byte-order mark skipped), UTF-16 with its
// byte-order mark, or else CP949 when the whole file decodes as it; bytes
// that decode as nothing become stand-in characters that writing turns back
// into the same bytes. Every line break arrives as CR LF.
//
// Writing keeps the form the target already has (encoding and line ends), a
// new file is UTF-8 with LF. Saving is atomic: the target is replaced only
// when fclose has written all of it, and fclose reports a failed write. A
// target that is a symbolic link is written through.

#include <cstdio>  // the C library's own fclose must be declared before the overload below

#include "platform/types.h"

struct TextStream;

TextStream* _wfopen(LPCWSTR path, LPCWSTR mode);
LPWSTR fgetws(LPWSTR buffer, int count, TextStream* stream);
int fputws(LPCWSTR text, TextStream* stream);
// 0 when everything was written and, for a stream opened for writing, the
// target replaced; EOF (-1) otherwise.
int fclose(TextStream* stream);

constexpr int WEOF_RESULT = -1;

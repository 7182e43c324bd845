#pragma once
// The path-taking writers open their file here and hand the descriptor to the format's own
// writer, which writes into what it is given (codec_types.h).

#include "imagelayer/bitmap.h"

#include <functional>

// What becomes of a file the path-taking writer created when the write fails. The formats whose
// part written stays keep it, unless nothing was written at all (a refusal before the file).
enum class FailedFile { Remove, KeepWritten };

// Opens `path` for `write`: an existing file to be written over (the writer empties it when it
// starts the file, so a writer that refuses first leaves it as it was), else a new one made. A
// FIFO is refused, as one without a reader is. `write` gets the descriptor, or the failed open
// (FailedOpenDescriptor) to word as its own; the file is closed afterwards, and a failed close
// fails the write. A file made here and left by a failed write goes as `failed` says; a file
// that was there, a link, a device such as /dev/full stay.
int WriteImageFile(const wchar_t* path, FailedFile failed, ErrorText& error, const std::function<int(int fd)>& write);

#pragma once
// The backup copy that protects an existing file while a save replaces it.

#include "imagelayer/bitmap.h"
#include "imagelayer/image_file_detail.h"

#include <string>

// Copies `original`, the open file `path`, to the first free "<path>.bk<n>" (n = 1, 2, ...) and
// returns that name in `backup`. On failure nothing was overwritten, no incomplete backup is
// left, and `error` holds the message.
bool MakeBackup(const std::wstring& path, FILE* original, BlockReader readBlock, std::wstring& backup,
                ErrorText& error);

// Copies the backup back into `path` (the file it names, when it is a link) and removes it, but
// only after a complete copy: a backup that could not be put back is kept.
void RestoreBackup(const std::wstring& backup, const std::wstring& path, BlockReader readBlock);

void RemoveFile(const std::wstring& path);

// "<path>exists and cannot be opened. File may be in use": what a save says of a file it may not
// back up or replace.
std::wstring FileInUseMessage(const std::wstring& path);

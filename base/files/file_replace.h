#pragma once
// Putting new content in the place of a file (documents, text): the replacing way of the one
// save sequence, base/files/save_file.h. Create walks the path, opens and locks the file there
// and makes the temporary file; Write fills it; Commit puts it in place.

#include "base/files/save_file.h"

using FileReplacement = SaveFile;

#pragma once
// Seams for the tests of the document's work folder and read: steps where another user or
// program may act. The program never sets them.

#include <functional>
#include <string>

struct DocumentFileHooks {
    // After the work folder is made, before it is opened: another user who may rename entries in
    // the temporary folder could swap it here. Gets the folder's path.
    std::function<void(const std::string& folder)> afterWorkFolderMade;
    // After a document read opened its file and took its lock, before it reads a byte.
    std::function<void()> whileReadHoldsTheFile;
};

inline DocumentFileHooks& DocumentFileHooksForTest()
{
    static DocumentFileHooks hooks;
    return hooks;
}

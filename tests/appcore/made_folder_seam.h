#pragma once
// A step run right after the program makes a folder (mkdirat), before it can open it: where
// another user who may rename entries in the temporary folder, or another instance, may act.
// Set while the object lives, on its thread; the test program's mkdirat runs it with the new
// folder's path.

#include <functional>
#include <string>

class AfterFolderMade {
public:
    explicit AfterFolderMade(std::function<void(const std::string& path)> step);
    ~AfterFolderMade();
    AfterFolderMade(const AfterFolderMade&) = delete;
    AfterFolderMade& operator=(const AfterFolderMade&) = delete;
};

#pragma once
// The save's way by a temporary file (base/files/save_file.h, SaveWay::ByTemporaryFile, and
// every new file): the content goes to ".<name>.saving-XXXXXX", 0600 and held (LockMadeFile)
// while it lives, beside the file or, for an existing file in a folder that takes no new file,
// in the user's temporary folder; the commit puts it in place by its name, checked before and
// after, so no name is said saved that holds another file.

#include "base/files/save_target.h"

#include <string>

class TemporaryFileWay {
public:
    ~TemporaryFileWay() { Discard(); }

    bool Begin(const SaveTarget& target, SaveReport& report);
    int Descriptor() const { return file_.Get(); }
    // Whether the temporary file is beside the file (else in the user's temporary folder).
    bool Beside() const { return beside_; }
    // Its path, empty once none is left.
    const std::string& Path() const { return path_; }

    // Whether the existing file may be replaced by a rename: it has one name and the temporary
    // file took its owner, group and attributes (what a rename would otherwise change).
    bool TakeOldFilesIdentity(const SaveTarget& target);
    // Renames the temporary file over the existing file, with its mode. False with the report;
    // `busy` set when the file cannot be renamed over (a bind-mounted file).
    bool Rename(const SaveTarget& target, SaveReport& report, bool& busy);
    // Gives the name, where no file stood, to the temporary file with the mode a new file gets:
    // never over a file that appeared meanwhile.
    bool PlaceNew(const SaveTarget& target, SaveReport& report);
    // Removes the temporary file while its name still holds it.
    void Discard();

private:
    bool Make(int folder, const std::string& shown, const SaveTarget& target);
    bool TakeNewName(const SaveTarget& target);
    bool CheckStillNamed(SaveReport& report);

    FileDescriptor folder_, file_;
    std::string name_, path_;
    bool beside_ = true;
};

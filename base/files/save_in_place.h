#pragma once
// The save's way in place behind a copy (base/files/save_file.h): the existing file itself is
// written, through the descriptor the save holds, while a synced copy of its old content
// "<name>.bk<n>" waits beside it (or, when its folder takes no new file, in the user's temporary
// folder, never one held in memory). The copy goes once the new content is synced and the name
// still holds the file; a failed write puts it back or says where it is.

#include "base/files/file_backup.h"
#include "base/files/save_target.h"

#include <string>

class InPlaceWay {
public:
    explicit InPlaceWay(BlockReader read) : read_(read) {}

    // Whether a copy of the file can be kept: not of a file the saver may not read (refused).
    static bool MayKeepCopy(const SaveTarget& target, SaveReport& report);
    // Keeps the copy, beside the file or in the user's temporary folder (MayKeepCopy first).
    bool Begin(const SaveTarget& target, bool beside, SaveReport& report);
    // Empties the file for a writer that writes into it.
    bool Empty(const SaveTarget& target, SaveReport& report);
    // Writes the content of `from` into the file; a failure puts the copy back or says where.
    bool Put(int from, const SaveTarget& target, SaveReport& report);
    // Syncs the file, checks its name still holds it and removes the copy.
    bool Commit(const SaveTarget& target, SaveReport& report);
    // Puts the copy back: empty, or where the old content is kept and why it is not back.
    std::string Undo(const SaveTarget& target);

    // The copy, or the name the first copy beside the file would have had.
    std::string BackupPath(const SaveTarget& target) const;

private:
    void KeepSetIdBitsOrNotice(const SaveTarget& target, SaveReport& report);

    BlockReader read_;
    FileBackup backup_;
};

#pragma once
// What file system the test program's fstatfs says a folder is on, on this thread while the
// object lives: so a test takes a tmpfs for a disk, or a disk for memory, where the save asks
// (KeepsNothingOnSync, base/files/temporary_folder.h). Files are told as they are.

class FoldersOn {
public:
    enum class FileSystem { AsItIs, Disk, Memory };

    explicit FoldersOn(FileSystem said);
    ~FoldersOn();
    FoldersOn(const FoldersOn&) = delete;
    FoldersOn& operator=(const FoldersOn&) = delete;

private:
    FileSystem before_;
};

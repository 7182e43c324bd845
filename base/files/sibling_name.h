#pragma once
// Names for the files a save makes beside the user's file (its temporary file, the copy of its
// old content): the file's own name with a prefix and a suffix around it, shortened so that the
// whole still fits the NAME_MAX bytes a folder entry may have. A file whose name is already
// 255 bytes long gets helpers too.

#include <string>
#include <string_view>

// The folder part of `path` ("." for a bare name, "/" for a file in the root) and its last part.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// prefix + name + suffix, with `name` cut at a UTF-8 character boundary where the whole would
// pass `limit` bytes. The prefix and the suffix are kept whole: they say what the file is.
std::string FittedName(std::string_view name, std::string_view prefix, std::string_view suffix,
                       size_t limit = 255);

// The fitted name of the file `path` names, in its own folder.
std::string SiblingName(const std::string& path, std::string_view prefix, std::string_view suffix);

// "<path>.bk<n>", fitted: where a save keeps the old content of `path` while it writes.
std::string BackupName(const std::string& path, int n);

// `path` without the ".bk<n>" a save's copy ends in (n = 1 .. kMostBackups, as BackupName writes
// it): the name of what the copy is a copy of, so a copy opens as that. Any other path as it is.
std::wstring_view WithoutBackupEnding(std::wstring_view path);

// The name, in the user's temporary folder, under which a save keeps the old content of the file
// named `name` with `device` and `inode` while it writes it in place (BackupName adds ".bk<n>").
// The file's identity comes first, so files of one name in different folders never share copies
// and a cut for length takes only the end of the name.
std::string TemporaryCopyStem(const std::string& name, unsigned long long device, unsigned long long inode);

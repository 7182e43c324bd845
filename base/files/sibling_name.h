#pragma once
// Names for the files a save makes beside the user's file (its temporary file, the copy of its
// old content): the file's own name with a prefix and a suffix around it, shortened so that the
// whole still fits the NAME_MAX bytes a folder entry may have. A file whose name is already
// 255 bytes long gets helpers too, and they keep its ending (".kpd"), by which a copy opens as
// what it copies.

#include <string>
#include <string_view>

// The folder part of `path` ("." for a bare name, "/" for a file in the root) and its last part.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// prefix + name + suffix. Where the whole would pass `limit` bytes, `name` is shortened before
// its ending (a last "." and up to 16 bytes after it; the end of the name when it has none), cut
// at a UTF-8 character boundary. The prefix, the ending and the suffix are kept whole: they say
// what the file is.
std::string FittedName(std::string_view name, std::string_view prefix, std::string_view suffix,
                       size_t limit = 255);

// The fitted name of the file `path` names, in its own folder.
std::string SiblingName(const std::string& path, std::string_view prefix, std::string_view suffix);

// "<path>.bk<n>", fitted: where a save keeps the old content of `path` while it writes.
std::string BackupName(const std::string& path, int n);

// `path` without the ".bk<n>" a save's copy ends in (n = 1 .. kMostBackups, as BackupName writes
// it): the name of what the copy is a copy of, so a copy opens as that. Any other path as it is.
std::wstring_view WithoutBackupEnding(std::wstring_view path);
// The n of that ending, 0 when `name` has none.
int BackupNumber(std::string_view name);

// How the copies of the file with `device` and `inode` are named in the user's temporary folder:
// "<device>-<inode>-" in hexadecimal, then a random part, so files of one name in different
// folders never share copies and nobody else can guess a copy's name before it is made.
std::string TemporaryCopyPrefix(unsigned long long device, unsigned long long inode);
// The stem (BackupName adds ".bk<n>") of a new copy, in the user's temporary folder, of the file
// named `name` with `device` and `inode`: TemporaryCopyPrefix, kTemporaryCopyRandom random
// letters and digits, "-" and the name, fitted. Each call draws a new random part.
std::string TemporaryCopyStem(const std::string& name, unsigned long long device, unsigned long long inode);
// The same with the random part given, to know a copy's name again.
std::string TemporaryCopyStem(const std::string& name, unsigned long long device, unsigned long long inode,
                              std::string_view random);
inline constexpr size_t kTemporaryCopyRandom = 12;

// `count` letters and digits drawn from the system's random source.
std::string RandomLettersAndDigits(size_t count);

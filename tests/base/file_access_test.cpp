#include "base/files/file_access.h"

#include "tests/support/fifo_watchdog.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

TEST(OpenToRead, OpensOnlyRegularFilesAndSaysWhatElseStoodThere)
{
    TempFolder folder;
    folder.Write("plain", "bytes");
    fs::create_symlink(folder.Path("plain"), folder.Path("link"));
    fs::create_directory(folder.Path("dir"));
    const std::wstring fifo = MakeFifo(folder, "pipe");
    ASSERT_FALSE(fifo.empty());
    struct Case { std::wstring path; FileKind found; };
    const Case cases[] = {
        {folder.WidePath("plain"), FileKind::Regular},
        {folder.WidePath("link"), FileKind::Regular},
        {folder.WidePath("dir"), FileKind::Folder},
        {fifo, FileKind::Special},
        {L"/dev/null", FileKind::Special},
        {folder.WidePath("missing"), FileKind::Missing},
    };
    HangWatchdog watchdog;  // a FIFO opened for reading waits for its writer
    for (const Case& c : cases) {
        FileKind found = FileKind::Regular;
        const FilePtr file = OpenToRead(c.path.c_str(), &found);
        EXPECT_EQ(found, c.found) << WideToUtf8(c.path);
        EXPECT_EQ(file != nullptr, c.found == FileKind::Regular) << WideToUtf8(c.path);
        if (c.found == FileKind::Missing) {
            EXPECT_EQ(errno, ENOENT);
        }
        if (!file) continue;
        char text[8] = {};
        EXPECT_EQ(std::fread(text, 1, sizeof text, file.get()), 5u) << "reads block again after the open";
        EXPECT_STREQ(text, "bytes");
    }
}

// Opening a terminal or a tape can have effects: what is not a regular file is only looked at.
TEST(OpenRegularFile, LooksAtFifosAndDevicesWithoutOpeningThem)
{
    TempFolder folder;
    const std::wstring fifo = MakeFifo(folder, "pipe");
    ASSERT_FALSE(fifo.empty());
    const std::wstring device = folder.FullDevice();
    folder.Write("plain", "bytes");
    OpenWatch watch(folder);
    ASSERT_TRUE(watch.Works());
    HangWatchdog watchdog;
    for (const std::wstring& path : {fifo, device}) {
        if (path.empty()) continue;  // no device of the folder's own here
        for (int access : {O_RDONLY, O_RDWR, O_RDWR | O_CREAT}) {
            FileKind found = FileKind::Missing;
            EXPECT_EQ(OpenRegularFile(WideToUtf8(path), access, &found), -1) << WideToUtf8(path);
            EXPECT_EQ(found, FileKind::Special);
            EXPECT_EQ(errno, ENXIO);
        }
    }
    EXPECT_EQ(watch.Opened(), std::vector<std::string>{}) << "looked at, never opened";

    bool created = true;
    const int fd = OpenRegularFile(folder.File("plain"), O_RDWR, nullptr, &created);
    EXPECT_GE(fd, 0);
    EXPECT_FALSE(created);
    if (fd >= 0) close(fd);
    EXPECT_EQ(watch.Opened(), std::vector<std::string>{"plain"}) << "the watch sees opens";
}

TEST(OpenToWrite, TellsWhetherItMadeTheFileAndNeverWaitsForAReader)
{
    TempFolder folder;
    folder.Write("old", "old bytes");
    fs::create_symlink(folder.Path("target"), folder.Path("dangling"));
    struct Case { std::string name; const char* mode; bool opens; bool created; };
    const Case cases[] = {
        {"new", "wb", true, true},
        {"old", "wb", true, false},
        {"dangling", "wb", true, true},  // makes the file the link names
        {"fresh", "wbx", true, true},
        {"old", "wbx", false, false},
        {"dangling", "wbx", false, false},  // a link is never written through
        {"absent", "r+b", false, false},
    };
    for (const Case& c : cases) {
        bool created = !c.created;
        const FilePtr file = OpenToWrite(folder.WidePath(c.name).c_str(), c.mode, &created);
        EXPECT_EQ(file != nullptr, c.opens) << c.name << ' ' << c.mode;
        EXPECT_EQ(created, c.created) << c.name << ' ' << c.mode;
    }
    EXPECT_TRUE(fs::is_symlink(folder.Path("dangling")));
    EXPECT_TRUE(fs::is_regular_file(folder.Path("target")));

    const std::wstring fifo = MakeFifo(folder, "pipe");
    ASSERT_FALSE(fifo.empty());
    HangWatchdog watchdog;
    EXPECT_EQ(OpenToWrite(fifo.c_str(), "wb"), nullptr) << "no reader: refused at once";
}

TEST(RemoveCreatedFile, RemovesTheFileALinkNamesOnlyWhileItIsTheSameFile)
{
    TempFolder folder;
    fs::create_symlink("made", folder.Path("link"));
    const std::string link = folder.File("link");
    FileIdentity made;
    {
        const FilePtr file = OpenToWrite(folder.WidePath("link").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        made = IdentityOf(fileno(file.get()));
    }

    // Another file in its place is not ours.
    fs::rename(folder.Path("made"), folder.Path("kept"));
    folder.Write("made", "someone else's");
    RemoveCreatedFile(link, made);
    EXPECT_TRUE(fs::exists(folder.Path("made")));

    fs::remove(folder.Path("made"));
    fs::rename(folder.Path("kept"), folder.Path("made"));
    RemoveCreatedFile(link, made);
    EXPECT_FALSE(fs::exists(folder.Path("made")));
    EXPECT_TRUE(fs::is_symlink(folder.Path("link")));
}


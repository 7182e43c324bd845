#include "base/files/file_access.h"

#include "tests/support/fifo_watchdog.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The test program's getdents64: the system's, counted in `listingCalls`, or while
// `refuseListingCall` refused with ENOSYS, as a sandbox that does not allow the call answers.
thread_local bool refuseListingCall = false;
thread_local int listingCalls = 0;

extern "C" ssize_t getdents64(int fd, void* buffer, size_t size) noexcept
{
    using Getdents64 = ssize_t (*)(int, void*, size_t);
    static const auto system = reinterpret_cast<Getdents64>(dlsym(RTLD_NEXT, "getdents64"));
    ++listingCalls;
    if (refuseListingCall) {
        errno = ENOSYS;
        return -1;
    }
    return system(fd, buffer, size);
}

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

// A folder's names come through the listing call a buffer at a time and are kept only when
// wanted; where the call is refused, through readdir. Either way: every name but "." and "..",
// the ones wanted, and a bounded look takes the first entries of the folder's own order.
TEST(NamesIn, ListsAFolderWithTheListingCallOrWithoutIt)
{
    TempFolder folder;
    std::vector<std::string> all {std::string(255, 'n')}, endingInSeven;
    // Some 100 KB of entries: several buffers of the call.
    for (int i = 0; i < 3000; ++i) all.push_back("file-" + std::to_string(i));
    std::sort(all.begin(), all.end());
    for (const std::string& name : all) {
        folder.Write(name, "");
        if (name.ends_with('7')) endingInSeven.push_back(name);
    }
    const auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    const FileDescriptor root(open(folder.Root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const bool refused : {false, true}) {
        refuseListingCall = refused;
        listingCalls = 0;
        const std::vector<std::string> listed = NamesIn(root.Get());
        EXPECT_EQ(sorted(listed), all) << refused;
        EXPECT_EQ(sorted(NamesIn(root.Get(), INT_MAX, [](std::string_view name) { return name.ends_with('7'); })),
                  endingInSeven) << refused;
        // "." and ".." count among the entries read.
        const std::vector<std::string> first = NamesIn(root.Get(), 100);
        EXPECT_GE(first.size(), 98u) << refused;
        EXPECT_TRUE(std::equal(first.begin(), first.end(), listed.begin())) << refused;
        // Each listing asks the call first; refused, it asks no more.
        if (refused) EXPECT_EQ(listingCalls, 3);
        else EXPECT_GT(listingCalls, 3);
    }
    refuseListingCall = false;
}

// Documents beside other users and programs that act while a document is saved or read: the
// work folder is reached by the walk and never taken over, a read holds its file against the
// program's own saves and reads the one file it opened, and a file system without locks still
// reads.

#include "appcore/files/document_file.h"
#include "appcore/files/zipped_document.h"
#include "base/utf8.h"
#include "tests/appcore/document_fixtures.h"
#include "tests/appcore/made_folder_seam.h"
#include "tests/appcore/legacy_fixture.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/file_access_as_nobody.h"
#include "tests/support/planted_links.h"
#include "tests/support/private_temp_dir.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The test program's flock: the system's, except that while `flockFails` is set every flock fails
// with that error, as on a file system that has no locks. While `whileReadHolds` is set, a shared
// lock taken arms it, and the next pread runs it once: a step of another program's while a
// document read holds its file and reads it.
thread_local int flockFails = 0;
thread_local std::function<void()>* whileReadHolds = nullptr;
thread_local bool readHolds = false;

extern "C" int flock(int fd, int operation)
{
    using Flock = int (*)(int, int);
    static const auto system = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
    if (flockFails) {
        errno = flockFails;
        return -1;
    }
    const int locked = system(fd, operation);
    if (locked == 0 && (operation & LOCK_SH) && whileReadHolds) readHolds = true;
    return locked;
}

namespace {

using Pread = ssize_t (*)(int, void*, size_t, off_t);

ssize_t PreadAfterStep(Pread system, int fd, void* data, size_t size, off_t offset)
{
    if (readHolds && whileReadHolds) {
        readHolds = false;
        auto* const step = std::exchange(whileReadHolds, nullptr);
        (*step)();
        whileReadHolds = step;
    }
    return system(fd, data, size, offset);
}

}  // namespace

extern "C" ssize_t pread(int fd, void* data, size_t size, off_t offset)
{
    static const auto system = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread"));
    return PreadAfterStep(system, fd, data, size, offset);
}

extern "C" ssize_t pread64(int fd, void* data, size_t size, off_t offset)
{
    static const auto system = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread64"));
    return PreadAfterStep(system, fd, data, size, offset);
}

namespace {

namespace fs = std::filesystem;

ImageBitmap Picture(uint8_t shade)
{
    ImageBitmap image = ImageBitmap::Create(24, 16, 24, false);
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < 3 * image.Width(); ++x) image.Row(y)[x] = static_cast<uint8_t>(shade + x + y);
    return image;
}

// Saves a document of `image` at `path`; the message when it was refused, empty when saved.
std::wstring SaveDocument(const fs::path& path, const ImageBitmap& image)
{
    const auto views = TwoWindows();
    std::wstring error;
    return WriteZippedDocument(Utf8ToWide(path.string()), image, FixedDocInfo(), Pointers(views), error) ? L"" : error;
}

// A document of either kind with `image`, made at `path`.
struct DocumentKind {
    const char* what;
    std::function<void(const fs::path& path, const ImageBitmap& image)> make;
};

std::vector<DocumentKind> Kinds()
{
    return {
        {"a zipped document", [](const fs::path& path, const ImageBitmap& image) { EXPECT_EQ(SaveDocument(path, image), L""); }},
        {"a legacy document",
         [](const fs::path& path, const ImageBitmap& image) {
             const auto views = TwoWindows();
             WriteBytes(path, LegacyFile(image, Pointers(views)));
         }},
    };
}

struct Loaded {
    bool ok = false;
    DocumentContent content;
    std::wstring message;  // the first one
};

Loaded Load(const fs::path& path)
{
    Loaded loaded;
    std::vector<std::wstring> messages;
    loaded.ok = LoadDocumentFile(Utf8ToWide(path.string()), 0, loaded.content, messages);
    if (!messages.empty()) loaded.message = messages.front();
    return loaded;
}

// Runs `step` once while a document read holds its file, after its lock, as it reads (the
// test program's flock and pread above), for as long as it lives.
class WhileReadHolds {
public:
    explicit WhileReadHolds(std::function<void()> step) : step_(std::move(step)) { whileReadHolds = &step_; }
    ~WhileReadHolds()
    {
        whileReadHolds = nullptr;
        readHolds = false;
    }
    WhileReadHolds(const WhileReadHolds&) = delete;
    WhileReadHolds& operator=(const WhileReadHolds&) = delete;

private:
    std::function<void()> step_;
};

// While alive, this thread's file access is another user's, who acts between the saver's steps
// (the saver's own access comes back after).
class ActingAsAnotherUser {
public:
    ActingAsAnotherUser()
        : group_(static_cast<gid_t>(setfsgid(PlantedLinks::kAnotherUser))),
          user_(static_cast<uid_t>(setfsuid(PlantedLinks::kAnotherUser)))
    {
    }
    ~ActingAsAnotherUser()
    {
        setfsuid(user_);
        setfsgid(group_);
    }
    ActingAsAnotherUser(const ActingAsAnotherUser&) = delete;
    ActingAsAnotherUser& operator=(const ActingAsAnotherUser&) = delete;

private:
    gid_t group_;
    uid_t user_;
};

// The saver (nobody) with a private folder "home" holding a document and two files of its own
// that another user would like the work files written into.
struct VictimsHome {
    fs::path home, document, picture, notes;

    explicit VictimsHome(const TempFolder& folder)
        : home(folder.Path("home")), document(home / "doc.kpd"), picture(home / "picture.png"), notes(home / "notes.xml")
    {
        chmod(folder.Root().c_str(), 0755);
        fs::create_directory(home);
        EXPECT_EQ(SaveDocument(document, Picture(10)), L"");
        WriteBytes(picture, Bytes {'m', 'i', 'n', 'e'});
        WriteBytes(notes, Bytes {'n', 'o', 't', 'e', 's'});
        for (const fs::path& path : {home, document, picture, notes})
            EXPECT_EQ(chown(path.c_str(), FileAccessAsNobody::kNobody, FileAccessAsNobody::kNobody), 0) << path;
        chmod(home.c_str(), 0700);
    }

    // Expects every file of the saver's as it was.
    void ExpectUntouched(const Bytes& documentBytes, const char* what) const
    {
        EXPECT_EQ(ReadBytes(document), documentBytes) << what;
        EXPECT_EQ(ReadText(picture), "mine") << what;
        EXPECT_EQ(ReadText(notes), "notes") << what;
        EXPECT_EQ(FolderEntries(home), (std::vector<std::string> {"doc.kpd", "notes.xml", "picture.png"})) << what;
    }
};

// The two directions that make a work folder, as the saver: the message, empty when it worked.
std::vector<std::pair<const char*, std::function<std::wstring(const fs::path&)>>> WorkFolderRoads()
{
    return {
        {"saving", [](const fs::path& document) { return SaveDocument(document, Picture(99)); }},
        {"reading", [](const fs::path& document) { return Load(document).message; }},
    };
}

}  // namespace

// TMPDIR through another user's link in a shared sticky folder: the link is not followed, so the
// work folder never lands where that user chose.
TEST(DocumentWorkFolder, ATemporaryFolderThroughAnotherUsersLinkIsRefusedBothWays)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can make another user's link and act as the saver";
    TempFolder folder;
    const VictimsHome victim(folder);
    const Bytes documentBytes = ReadBytes(victim.document);
    const fs::path drop = folder.Path("drop"), planted = drop / "tmp", theirs = folder.Path("theirs");
    fs::create_directory(drop);
    chmod(drop.c_str(), 01777);
    fs::create_directory(theirs);
    chmod(theirs.c_str(), 0777);
    fs::create_symlink(theirs, planted);
    ASSERT_EQ(lchown(planted.c_str(), PlantedLinks::kAnotherUser, PlantedLinks::kAnotherUser), 0);
    const std::wstring refusal = L"Failed to create a temporary folder in \"" + Utf8ToWide(planted.string()) + L"\": \"" +
                                 Utf8ToWide(planted.string()) + L"\" is another user's link in a shared folder; it is not followed";
    for (const auto& [road, act] : WorkFolderRoads()) {
        std::wstring message;
        {
            const TempDirAt temporary(planted);
            FileAccessAsNobody nobody;
            message = act(victim.document);
        }
        EXPECT_EQ(message, refusal) << road;
        EXPECT_TRUE(fs::is_empty(theirs)) << road;
        victim.ExpectUntouched(documentBytes, road);
    }
}

// In a temporary folder another user may rename entries in, that user swaps the new work folder
// for one whose image.png and data.xml are links to the saver's files: the folder is not used,
// and nothing is written through the links.
TEST(DocumentWorkFolder, AWorkFolderSwappedBeforeItIsOpenedIsNotUsed)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can act as the saver and as another user";
    TempFolder folder;
    const VictimsHome victim(folder);
    const Bytes documentBytes = ReadBytes(victim.document);
    const fs::path shared = folder.Path("shared");
    fs::create_directory(shared);
    chmod(shared.c_str(), 0777);  // no sticky bit: anyone may rename what is there
    std::string swapped;
    auto swap = [&](const std::string& made) {
        if (!fs::path(made).filename().string().starts_with("koptra-kpd-")) return;
        swapped = made;
        const ActingAsAnotherUser other;
        EXPECT_EQ(rename(made.c_str(), (made + ".moved").c_str()), 0);
        EXPECT_EQ(mkdir(made.c_str(), 0777), 0);
        fs::create_symlink(victim.picture, made + "/image.png");
        fs::create_symlink(victim.notes, made + "/data.xml");
    };
    const AfterFolderMade hook(swap);
    for (const auto& [road, act] : WorkFolderRoads()) {
        std::wstring message;
        {
            const TempDirAt temporary(shared);
            FileAccessAsNobody nobody;
            message = act(victim.document);
        }
        EXPECT_EQ(message, L"Failed to create a temporary folder in \"" + Utf8ToWide(shared.string()) +
                               L"\": the new folder \"" + Utf8ToWide(swapped) + L"\" was replaced by another program; it is not used")
            << road;
        victim.ExpectUntouched(documentBytes, road);
    }
}

// The program's own save of a document refuses while the program reads it, and the read refuses
// while a save holds the file: neither cuts the other's file.
TEST(DocumentRead, AReadAndASaveOfOneFileNeverOverlap)
{
    for (const DocumentKind& kind : Kinds()) {
        TempFolder folder;
        const PrivateTempDir temp;
        const fs::path path = folder.Path("doc.kpd");
        kind.make(path, Picture(10));
        const Bytes before = ReadBytes(path);

        // A save holds the exclusive lock on the file while it writes it.
        {
            const int saving = open(path.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_EQ(flock(saving, LOCK_EX), 0);
            const Loaded loaded = Load(path);
            EXPECT_FALSE(loaded.ok) << kind.what;
            EXPECT_EQ(loaded.message, L"Failed to open \"" + Utf8ToWide(path.string()) +
                                          L"\": another program holds the file locked. Try again when it is done with the file.")
                << kind.what;
            close(saving);
        }

        std::wstring saveMessage;
        const WhileReadHolds hook([&] { saveMessage = SaveDocument(path, Picture(99)); });
        const Loaded loaded = Load(path);
        EXPECT_TRUE(loaded.ok) << kind.what << ": " << WideToUtf8(loaded.message);
        EXPECT_TRUE(SamePixels(loaded.content.image, Picture(10))) << kind.what;
        EXPECT_TRUE(WideToUtf8(saveMessage).ends_with("the file is locked by another program"))
            << kind.what << ": " << WideToUtf8(saveMessage);
        EXPECT_EQ(ReadBytes(path), before) << kind.what;
        EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string> {"doc.kpd"}) << kind.what;
        EXPECT_TRUE(temp.IsEmpty()) << kind.what;
    }
}

// The path is opened once: another file renamed over it while the read runs is never read.
TEST(DocumentRead, ReadsTheFileItOpenedWholeWhenAnotherIsPutAtItsPath)
{
    for (const DocumentKind& kind : Kinds()) {
        TempFolder folder;
        const PrivateTempDir temp;
        const fs::path path = folder.Path("doc.kpd"), other = folder.Path("other.kpd");
        for (const DocumentKind& otherKind : Kinds()) {
            kind.make(path, Picture(10));
            otherKind.make(other, Picture(99));
            const WhileReadHolds hook([&] {
                if (fs::exists(other)) fs::rename(other, path);
            });
            const Loaded loaded = Load(path);
            EXPECT_TRUE(loaded.ok) << kind.what << " replaced by " << otherKind.what << ": " << WideToUtf8(loaded.message);
            EXPECT_TRUE(SamePixels(loaded.content.image, Picture(10))) << kind.what << " replaced by " << otherKind.what;
            EXPECT_EQ(loaded.content.views.size(), 2u) << kind.what << " replaced by " << otherKind.what;
        }
        EXPECT_TRUE(temp.IsEmpty()) << kind.what;
    }
}

// Another program writes the file in place while the read holds it (a lock binds only those who
// ask for it): the read says the file changed while it was read, never "damaged" or "not a
// document", and hands back nothing.
TEST(DocumentRead, AFileWrittenWhileItIsReadIsToldAsChanged)
{
    for (const DocumentKind& kind : Kinds()) {
        for (const DocumentKind& otherKind : Kinds()) {
            TempFolder folder;
            const PrivateTempDir temp;
            const fs::path path = folder.Path("doc.kpd"), other = folder.Path("other.kpd");
            kind.make(path, Picture(10));
            otherKind.make(other, Picture(99));
            Bytes written = ReadBytes(other);
            written.push_back('!');  // a size of its own, whatever the clock's grain
            const WhileReadHolds hook([&] {
                const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                EXPECT_EQ(write(fd, written.data(), written.size()), static_cast<ssize_t>(written.size()));
                close(fd);
            });
            const Loaded loaded = Load(path);
            EXPECT_FALSE(loaded.ok) << kind.what << " rewritten as " << otherKind.what;
            EXPECT_EQ(loaded.message,
                      L"Failed to open \"" + Utf8ToWide(path.string()) + L"\": the file changed while it was read.")
                << kind.what << " rewritten as " << otherKind.what;
            EXPECT_TRUE(loaded.content.image.IsEmpty()) << kind.what << " rewritten as " << otherKind.what;
            EXPECT_TRUE(temp.IsEmpty()) << kind.what;
        }
    }
}

// Where the file system has no locks (an NFS mount without its lock manager, a file system
// without flock) the read and its work folder go on unlocked.
TEST(DocumentRead, WithoutLocksTheReadGoesOn)
{
    for (const DocumentKind& kind : Kinds()) {
        TempFolder folder;
        const PrivateTempDir temp;
        const fs::path path = folder.Path("doc.kpd");
        kind.make(path, Picture(10));
        for (const int error : {ENOLCK, ENOSYS, EOPNOTSUPP, EINVAL}) {
            flockFails = error;
            const Loaded loaded = Load(path);
            flockFails = 0;
            EXPECT_TRUE(loaded.ok) << kind.what << ", " << error << ": " << WideToUtf8(loaded.message);
            EXPECT_TRUE(SamePixels(loaded.content.image, Picture(10))) << kind.what << ", " << error;
            EXPECT_TRUE(temp.IsEmpty()) << kind.what << ", " << error;
        }
    }
}

#include "appcore/files/work_folder.h"

#include "base/files/save_leftovers.h"

#include "tests/support/private_temp_dir.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/appcore/made_folder_seam.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>
#include <string>

namespace fs = std::filesystem;

namespace {

// Another instance of the program: a child process that makes a work folder and holds it until
// it is killed: by the test, with the test's process (a child left behind would keep ctest's
// output open and turn a failed assertion into a timeout), or after a minute.
class AnotherInstance {
public:
    AnotherInstance()
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        const pid_t parent = getpid();
        child_ = fork();
        if (child_ == 0) {
            close(pipeEnds[0]);
            // The parent may have ended before the signal was asked for.
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(1);
            alarm(60);
            WorkFolder folder;
            const std::string path = folder.Path() + '\n';
            if (write(pipeEnds[1], path.data(), path.size()) < 0) _exit(1);
            for (;;) pause();
        }
        close(pipeEnds[1]);
        char c;
        while (child_ > 0 && read(pipeEnds[0], &c, 1) == 1 && c != '\n') folder_ += c;
        close(pipeEnds[0]);
    }
    ~AnotherInstance() { Kill(); }
    AnotherInstance(const AnotherInstance&) = delete;
    AnotherInstance& operator=(const AnotherInstance&) = delete;

    // Its folder's path, or empty when the child failed.
    const std::string& Folder() const { return folder_; }

    void Kill()
    {
        if (child_ <= 0) return;
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
        child_ = -1;
    }

private:
    pid_t child_ = -1;
    std::string folder_;
};

// A name of the shape work folders have, from up to 12 letters or digits.
std::string WorkFolderName(const std::string& letters)
{
    return "koptra-kpd-" + std::string(12 - letters.size(), '0') + letters;
}

// A folder left by an instance that was killed, marked as the program marks it, with a work file.
fs::path LeftFolder(const fs::path& parent, const std::string& name)
{
    const fs::path folder = parent / name;
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(folder / kWorkFolderMark);
    std::ofstream(folder / "data.xml") << "<left/>";
    return folder;
}

// The user's own folder at `folder` holding `files` (each with its name as content), with `mode`.
void UsersFolder(const fs::path& folder, const std::vector<std::string>& files, fs::perms mode)
{
    fs::create_directory(folder);
    for (const std::string& file : files) std::ofstream(folder / file) << file;
    fs::permissions(folder, mode, fs::perm_options::replace);
}

// The names in `folder` with their content, for comparing a folder before and after.
std::map<std::string, std::string> Held(const fs::path& folder)
{
    std::map<std::string, std::string> held;
    for (const auto& entry : fs::directory_iterator(folder)) held[entry.path().filename()] = ReadText(entry.path());
    return held;
}

}  // namespace

TEST(WorkFolder, RemovesFoldersOfKilledInstancesAndKeepsThoseOfRunningOnes)
{
    PrivateTempDir temp;
    HangWatchdog watchdog;
    AnotherInstance instance;
    const std::string others = instance.Folder();
    ASSERT_FALSE(others.empty());
    const fs::path left = LeftFolder(temp.Path(), WorkFolderName("left01"));
    const fs::path notOurs = LeftFolder(temp.Path(), "other-program-x");
    fs::create_directory_symlink(notOurs, temp.Path() / WorkFolderName("link"));

    std::string mine;
    {
        const WorkFolder first;
        ASSERT_TRUE(first.IsOpen());
        mine = first.Path();
        EXPECT_FALSE(fs::exists(left)) << "no instance owned it";
        EXPECT_TRUE(fs::exists(others)) << "the other instance runs";
        EXPECT_TRUE(fs::exists(notOurs / "data.xml")) << "a link is never followed";
        EXPECT_TRUE(fs::is_symlink(temp.Path() / WorkFolderName("link")));

        instance.Kill();
        EXPECT_TRUE(fs::exists(others)) << "a killed instance leaves its folder";
        const WorkFolder second;
        EXPECT_TRUE(second.IsOpen());
        EXPECT_FALSE(fs::exists(others)) << "and the next folder made removes it";
        EXPECT_TRUE(fs::exists(mine)) << "a folder of this instance is held too";
    }
    EXPECT_FALSE(fs::exists(mine));
}

// Root could remove any user's folder; only the saver's own go.
TEST(WorkFolder, LeavesOtherUsersFolders)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can make another user's folder";
    PrivateTempDir temp;
    const fs::path others = LeftFolder(temp.Path(), WorkFolderName("other1"));
    ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
    const WorkFolder folder;
    EXPECT_TRUE(folder.IsOpen());
    EXPECT_TRUE(fs::exists(others / "data.xml"));
}

// Work files are made new and opened without following a link, and they go with the folder by
// its descriptor, wherever it was moved meanwhile.
TEST(WorkFolder, FilesAreNewNeverThroughALinkAndGoWithTheFolder)
{
    PrivateTempDir temp;
    const fs::path outside = temp.Path() / "outside.txt", moved = temp.Path() / "moved";
    std::ofstream(outside) << "keep";
    {
        const WorkFolder folder;
        ASSERT_TRUE(folder.IsOpen());
        const fs::path path = folder.Path();
        EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_all);
        ASSERT_TRUE(folder.CreateFile("image.png"));
        EXPECT_FALSE(folder.CreateFile("image.png")) << "only a new file is made";
        fs::create_symlink(outside, path / "data.xml");
        EXPECT_FALSE(folder.CreateFile("data.xml"));
        EXPECT_FALSE(folder.OpenFile("data.xml"));
        EXPECT_TRUE(folder.OpenFile("image.png"));
        fs::rename(path, moved);
    }
    EXPECT_TRUE(fs::is_empty(moved)) << "its files went by descriptor";
    EXPECT_EQ(ReadText(outside), "keep");
}

// The user's own folders at work folders' names: with both work files, with one, empty, or with
// more (as one renamed there by another user who may rename entries in the temporary folder),
// private or not, in a private, a sticky and a non-sticky shared temporary folder. None carries
// the mark, so none is swept, however many work folders are made; the folders left by killed
// instances go, except where others may rename entries: nothing is swept there.
TEST(WorkFolder, TheUsersOwnFoldersAtItsNamesSurviveAnySweep)
{
    const struct {
        const char* what;
        std::vector<std::string> files;
        fs::perms mode;
    } folders[] = {
        {"with both work files", {"image.png", "data.xml"}, fs::perms::owner_all},
        {"with one", {"data.xml"}, fs::perms::owner_all},
        {"empty", {}, fs::perms::owner_all},
        {"empty and open to all", {}, fs::perms::all},
        {"a project renamed in", {"notes.txt", "image.png", "data.xml"}, fs::perms::owner_all},
    };
    const struct {
        const char* what;
        fs::perms mode;
        bool swept;
    } temporaries[] = {
        {"private", fs::perms::owner_all, true},
        {"sticky", fs::perms::all | fs::perms::sticky_bit, true},
        {"shared without the sticky bit", fs::perms::all, false},
        {"the group's without the sticky bit", fs::perms::owner_all | fs::perms::group_all | fs::perms::set_gid, false},
    };
    for (const auto& temporary : temporaries) {
        TempFolder root;
        const fs::path parent = root.Path("tmp");
        fs::create_directory(parent);
        fs::permissions(parent, temporary.mode, fs::perm_options::replace);
        const TempDirAt pointer(parent);
        std::map<fs::path, std::map<std::string, std::string>> before;
        int row = 0;
        for (const auto& folder : folders) {
            const fs::path path = parent / WorkFolderName("users" + std::to_string(row++));
            UsersFolder(path, folder.files, folder.mode);
            before[path] = Held(path);
        }
        const fs::path left = LeftFolder(parent, WorkFolderName("killed"));
        // Killed between its making and its open.
        const fs::path unopened = parent / WorkFolderName("unopened");
        UsersFolder(unopened, {}, fs::perms::owner_read);
        for (int open = 0; open < 3; ++open) {
            const WorkFolder work;
            EXPECT_TRUE(work.IsOpen()) << temporary.what << ": " << work.Reason();
        }
        row = 0;
        for (const auto& folder : folders) {
            const fs::path path = parent / WorkFolderName("users" + std::to_string(row++));
            EXPECT_TRUE(fs::is_directory(path)) << temporary.what << ", " << folder.what;
            if (fs::is_directory(path)) {
                EXPECT_EQ(Held(path), before[path]) << temporary.what << ", " << folder.what;
            }
        }
        EXPECT_EQ(fs::exists(left), !temporary.swept) << temporary.what;
        EXPECT_EQ(fs::exists(unopened), !temporary.swept) << temporary.what;
        EXPECT_EQ(std::distance(fs::directory_iterator(parent), fs::directory_iterator()),
                  std::ssize(folders) + (temporary.swept ? 0 : 2))
            << temporary.what << ": every work folder made went";
    }
}

// Anyone who may rename entries in the temporary folder can put one of the user's own folders at
// a new work folder's name before it is opened, even an empty private one: it is not used, and
// keeps all it holds and its mode. A folder made that another instance's old sweep took before
// it was opened means another name.
TEST(WorkFolder, UsesOnlyTheFolderItMade)
{
    const struct {
        const char* what;
        std::vector<std::string> files;
    } folders[] = {{"empty", {}}, {"with both work files", {"image.png", "data.xml"}}, {"a project", {"notes.txt"}}};
    for (const auto& folder : folders) {
        PrivateTempDir temp;
        const fs::path users = temp.Path() / "project";
        UsersFolder(users, folder.files, fs::perms::owner_all);
        const auto held = Held(users);
        std::string made;
        {
            const AfterFolderMade swap([&](const std::string& path) {
                made = path;
                fs::rename(path, path + ".made");
                fs::rename(users, path);
            });
            const WorkFolder work;
            EXPECT_FALSE(work.IsOpen()) << folder.what;
            EXPECT_EQ(work.Reason(), "the new folder \"" + made + "\" was replaced by another program; it is not used")
                << folder.what;
        }
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(Held(made), held) << folder.what;
        EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << folder.what;
    }

    PrivateTempDir temp;
    int taken = 0;
    const AfterFolderMade sweep([&](const std::string& path) {
        if (taken++ == 0) fs::remove(path);
    });
    const WorkFolder work;
    EXPECT_TRUE(work.IsOpen()) << work.Reason();
    EXPECT_EQ(taken, 2);
}

// A work folder made in a huge temporary folder reads only its start, as a save's sweep does: of
// twice as many left folders as a sweep may look at, one sweep takes at most its share, and the
// next ones go on.
TEST(WorkFolder, ReadsABoundedPartOfAHugeTemporaryFolder)
{
    PrivateTempDir temp;
    const int count = 2 * kMostEntriesSwept;
    for (int i = 0; i < count; ++i) LeftFolder(temp.Path(), WorkFolderName(std::to_string(i)));
    const auto left = [&] { return std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()); };
    { const WorkFolder folder; }
    EXPECT_GE(left(), count - kMostEntriesSwept);
    EXPECT_LT(left(), count);
    for (int sweep = 0; sweep < 3; ++sweep) {
        const WorkFolder folder;
    }
    EXPECT_TRUE(temp.IsEmpty());
}

#pragma once
// While alive, root's file access on this thread is checked as the user nobody's (the
// file-system ids change, the rest of the process keeps its rights; the capabilities that
// override file permissions and ownership are dropped with them). Other users keep theirs:
// permissions stop them already.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

class FileAccessAsNobody {
public:
    static constexpr uid_t kNobody = 65534;

    FileAccessAsNobody()
    {
        if (geteuid() != 0) return;
        setfsgid(kNobody);
        setfsuid(kNobody);
        active_ = true;
        EXPECT_EQ(setfsuid(static_cast<uid_t>(-1)), kNobody) << "the file-system user did not change";
    }
    ~FileAccessAsNobody()
    {
        if (!active_) return;
        setfsuid(0);
        setfsgid(0);
    }
    FileAccessAsNobody(const FileAccessAsNobody&) = delete;
    FileAccessAsNobody& operator=(const FileAccessAsNobody&) = delete;

private:
    bool active_ = false;
};

// Runs `body` in a child process that has become the user nobody for good (user, group and, as
// its supplementary groups, `groups`), for what setfsuid cannot give: membership of a group
// other than the saver's own. The child's wait status; it exits 99 when it could not become
// nobody, 0 after `body`. Root only.
template <class Body>
int WaitStatusOfChildAsNobody(const std::vector<gid_t>& groups, Body body)
{
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(FileAccessAsNobody::kNobody) != 0 ||
            setuid(FileAccessAsNobody::kNobody) != 0)
            _exit(99);
        body();
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return status;
}

// A file of another user (12345) and of a group nobody's own group is not, and the copy a save
// in place by nobody must make of it: a member of that group gets the file's group and bits,
// a saver outside it a copy for itself alone.
struct SharedGroupCopy {
    static constexpr gid_t kGroup = 23456;
    const char* what;
    std::vector<gid_t> saversGroups;
    mode_t fileMode, copyMode;
    gid_t copyGroup;

    static const std::vector<SharedGroupCopy>& Rows()
    {
        static const std::vector<SharedGroupCopy> rows = {
            {"a member", {kGroup}, 0660, 0660, kGroup},
            {"no member", {}, 0666, 0600, FileAccessAsNobody::kNobody},
        };
        return rows;
    }
    // Gives the file at `path` to the other user and the group, with this row's mode.
    bool GiveFile(const char* path) const { return chown(path, 12345, kGroup) == 0 && chmod(path, fileMode) == 0; }
};

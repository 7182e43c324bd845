#pragma once
// While alive, root's file access on this thread is checked as the user nobody's (the
// file-system ids change, the rest of the process keeps its rights; the capabilities that
// override file permissions and ownership are dropped with them). Other users keep theirs:
// permissions stop them already.

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <unistd.h>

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

/*
 * Replaces mkdirat in the test program. It calls the next mkdirat found through dlsym; when that
 * succeeds and this thread has a step set, it runs the step with the new folder's path.
 * AfterFolderMade sets that step and deletes it.
 */
#include "tests/appcore/made_folder_seam.h"

#include "tests/support/save_steps.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

namespace {

thread_local std::function<void(const std::string&)>* step = nullptr;

std::string PathOf(int folder, const char* name)
{
    // An absolute name, or one relative to the working folder, is used as given; an empty folder
    // path leaves the bare name.
    if (folder == AT_FDCWD || name[0] == '/') return name;
    const std::string path = ::PathOf(folder);
    return path.empty() ? std::string(name) : path + '/' + name;
}

}  // namespace

extern "C" int mkdirat(int folder, const char* name, mode_t mode)
{
    using Mkdirat = int (*)(int, const char*, mode_t);
    static const auto system = reinterpret_cast<Mkdirat>(dlsym(RTLD_NEXT, "mkdirat"));
    const int made = system(folder, name, mode);
    if (made == 0 && step) {
        // Once per step: what the step does may make folders too.
        auto* const run = std::exchange(step, nullptr);
        (*run)(PathOf(folder, name));
        step = run;
    }
    return made;
}

AfterFolderMade::AfterFolderMade(std::function<void(const std::string& path)> run)
{
    step = new std::function<void(const std::string&)>(std::move(run));
}

AfterFolderMade::~AfterFolderMade()
{
    delete std::exchange(step, nullptr);
}

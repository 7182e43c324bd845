// A save's sweep of what killed saves left reads only the start of a huge folder: a text save in
// a folder of 200,000 entries against the same save in an empty one, and the sweep alone there.
// The syncs cost what the disk makes them cost (ten milliseconds on one, a fraction of one on
// another) and more in a huge folder, whose entries the folder's sync writes: the save in the
// huge folder is timed without its own syncs and charged those of a save in the empty folder,
// made beside it, so the ratio is the sweep's share on any disk.

#include "base/files/file_access.h"
#include "base/files/save_file.h"
#include "base/files/save_leftovers.h"
#include "bench/bench_folder.h"
#include "bench/ratio_reporter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

Clock::duration timeInSyncs {};  // the benchmark's saves run on one thread

}  // namespace

// The save's syncs, timed so that the saves can leave them out.
extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const auto system = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    const Clock::time_point start = Clock::now();
    const int result = system(fd);
    timeInSyncs += Clock::now() - start;
    return result;
}

namespace {

// A folder of `entries` empty files, made once in the benchmark's own folder.
const fs::path& FolderOf(int entries)
{
    static const fs::path huge = [] {
        const fs::path path = BenchFolder("sweep");
        fs::create_directories(path / "empty");
        fs::create_directories(path / "huge");
        for (int i = 0; i < 200000; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "entry-%06d", i);
            const int fd = open((path / "huge" / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) close(fd);
        }
        return path / "huge";
    }();
    static const fs::path empty = huge.parent_path() / "empty";
    return entries ? huge : empty;
}

// Saves a text as data.txt in `folder`; the time it took and the part of it its syncs took.
struct SaveTimes {
    Clock::duration all, syncs;
};
SaveTimes SaveText(benchmark::State& state, const fs::path& folder)
{
    static const std::string text(4096, 't');
    const Clock::time_point start = Clock::now();
    timeInSyncs = {};
    SaveFile file;
    if (!file.Create((folder / "data.txt").string()) || !file.Write(text.data(), text.size()) || !file.Commit())
        state.SkipWithError(file.Reason().c_str());
    return {Clock::now() - start, timeInSyncs};
}

void BM_SaveTextInAHugeFolder(benchmark::State& state)
{
    for (auto _ : state) {
        const Clock::duration ordinarySyncs = SaveText(state, FolderOf(0)).syncs;
        const SaveTimes huge = SaveText(state, FolderOf(200000));
        state.SetIterationTime(std::chrono::duration<double>(huge.all - huge.syncs + ordinarySyncs).count());
    }
}
BENCHMARK(BM_SaveTextInAHugeFolder)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(Repeated);

void BM_SaveTextInAnEmptyFolder(benchmark::State& state)
{
    for (auto _ : state) SaveText(state, FolderOf(0));
}
BENCHMARK(BM_SaveTextInAnEmptyFolder)->Unit(benchmark::kMillisecond)->Apply(Repeated);

void BM_SweepAHugeFolder(benchmark::State& state)
{
    const FileDescriptor folder(open(FolderOf(200000).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (auto _ : state) RemoveLeftFiles(folder.Get(), ".data.txt.saving-XXXXXX");
}
BENCHMARK(BM_SweepAHugeFolder)->Unit(benchmark::kMillisecond)->Apply(Repeated);

}  // namespace

KOPTRA_BENCH_MAIN({{"BM_SaveTextInAHugeFolder", "BM_SaveTextInAnEmptyFolder", 2.5},
                   {"BM_SweepAHugeFolder", "", 0.02}})

// A save's sweep of what killed saves left reads only the start of a huge folder: a text save in
// a folder of 200,000 entries against the same save in an empty one, and the sweep alone there.

#include "base/files/file_access.h"
#include "base/files/save_file.h"
#include "base/files/save_leftovers.h"
#include "bench/bench_folder.h"
#include "bench/ratio_reporter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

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

void Save(benchmark::State& state, const fs::path& folder)
{
    const std::string text(4096, 't');
    const std::string target = (folder / "data.txt").string();
    for (auto _ : state) {
        SaveFile file;
        if (!file.Create(target) || !file.Write(text.data(), text.size()) || !file.Commit())
            state.SkipWithError(file.Reason().c_str());
    }
}

void BM_SaveTextInAHugeFolder(benchmark::State& state) { Save(state, FolderOf(200000)); }
BENCHMARK(BM_SaveTextInAHugeFolder)->Unit(benchmark::kMillisecond)->Apply(Repeated);

void BM_SaveTextInAnEmptyFolder(benchmark::State& state) { Save(state, FolderOf(0)); }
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

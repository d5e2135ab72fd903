// Path resolution in a folder of 10,000 files: a name in the wrong case (the
// folder's listing cached), in its exact case, and a name that is not there. Before
// timing, each case resolves all its names once, which fills the listing cache, and
// checks that each resolves to the file it names, or to none for the missing ones.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "host/diskpath.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 10000;

// The folder is made once for all benchmarks and removed when the program ends.
class BenchFolder {
public:
    BenchFolder() {
        std::random_device random;
        do {
            root_ = fs::temp_directory_path() / ("kelvara-resolver-bench-" + std::to_string(random()));
        } while (!fs::create_directory(root_));
        fs::create_directory(root_ / "Data");
        for (int i = 0; i < kFiles; ++i) std::ofstream(root_ / "Data" / Name(i));
        // An installed folder: its stamp is old enough for the cached listing to be trusted.
        fs::last_write_time(root_ / "Data", fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    ~BenchFolder() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    static std::string Name(int i) { return "Texture_" + std::to_string(i) + ".Dds"; }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

const BenchFolder& Folder() {
    static BenchFolder folder;
    return folder;
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

void RunLookups(benchmark::State& state, std::string (*nameOf)(int), bool present) {
    const fs::path& root = Folder().root();
    std::vector<std::string> names;
    for (int i = 0; i < 997; ++i) names.push_back(nameOf((i * 7919) % kFiles));
    for (int i = 0; i < 997; ++i) {
        const std::optional<fs::path> found = ResolveDiskPath(root, names[std::size_t(i)]);
        const fs::path expected = root / "Data" / BenchFolder::Name((i * 7919) % kFiles);
        if (!found || fs::exists(*found) != present || (present && *found != expected)) {
            state.SkipWithError(present ? "a name did not resolve to its file" : "a missing name resolved to a file");
            return;
        }
    }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ResolveDiskPath(root, names[next]));
        if (++next == names.size()) next = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ResolveWrongCase(benchmark::State& state) {
    RunLookups(state, [](int i) { return Upper("data\\" + BenchFolder::Name(i)); }, true);
}
BENCHMARK(BM_ResolveWrongCase);

void BM_ResolveExactCase(benchmark::State& state) {
    RunLookups(state, [](int i) { return "Data\\" + BenchFolder::Name(i); }, true);
}
BENCHMARK(BM_ResolveExactCase);

void BM_ResolveMissing(benchmark::State& state) {
    RunLookups(state, [](int i) { return "Data\\Missing_" + std::to_string(i) + ".dds"; }, false);
}
BENCHMARK(BM_ResolveMissing);

// What each wrong-case lookup would cost if the folder were read every time.
void BM_ReadWholeFolder(benchmark::State& state) {
    const fs::path folder = Folder().root() / "Data";
    for (auto _ : state) {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().filename().native().size();
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_ReadWholeFolder);

}  // namespace

// Adding lines to the text buffer: 1,000,000 lines of 20 to 200 characters into a
// 128 KB buffer (the console's size) with a wrap font cached, so that every add also
// counts the new line's rows, against memcpy of the same bytes into a plain ring of the
// same size in the same run. The wrap font is the fixed-width test font on the headless
// device.
//
// The figures count only when the work was done: the buffer's newest line and the
// ring's newest copy must be the last line added, and the buffer must hold as many
// rows as its lines wrap into; otherwise the benchmark is skipped.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacetextbuffer.h"
#include "tests/support/guiscreen.h"
#include "tests/support/testfont.h"

namespace {

constexpr int kLines = 1000000;
constexpr int kArena = 0x20000;
constexpr int kWidth = 300;

// Words of one to nine letters between single spaces, 20 to 200 characters a line.
std::vector<std::string> Pool() {
    std::vector<std::string> lines;
    std::uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 4096; ++i) {
        const std::size_t length = 20 + next() % 181;
        std::string line;
        while (line.size() < length) {
            const std::size_t word = 1 + next() % 9;
            for (std::size_t c = 0; c < word && line.size() < length; ++c)
                line += static_cast<char>('a' + next() % 26);
            if (line.size() < length) line += ' ';
        }
        lines.push_back(line);
    }
    return lines;
}

void BM_AddLinesAgainstRing(benchmark::State& state) {
    testsupport::GuiScreen screen;
    const std::string error = screen.Start();
    if (!error.empty()) {
        state.SkipWithError(("no headless screen: " + error).c_str());
        return;
    }
    std::optional<testsupport::TestFont> font;
    font.emplace(&*screen.screen.manager, 16);
    if (!font->Ok()) {
        state.SkipWithError("no test font");
        return;
    }
    const std::vector<std::string> pool = Pool();
    std::vector<char> ring(kArena);
    double bufferSeconds = 0, ringSeconds = 0;
    bool done = true;
    for (auto _ : state) {
        IFACETEXTBUFFER buffer(nullptr, nullptr, kArena);
        buffer.WrapLines(font->Font()->GetBitmap(), kWidth);
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kLines; ++i) buffer.AddLine(0, pool[i & 4095].c_str(), 0);
        const auto t1 = std::chrono::steady_clock::now();
        std::size_t at = 0, lastAt = 0;
        for (int i = 0; i < kLines; ++i) {
            const std::string& line = pool[i & 4095];
            const std::size_t n = line.size() + 1;
            if (at + n > ring.size()) at = 0;
            std::memcpy(ring.data() + at, line.c_str(), n);
            lastAt = at;
            at += n;
        }
        benchmark::DoNotOptimize(ring.data());
        benchmark::ClobberMemory();
        const auto t2 = std::chrono::steady_clock::now();
        bufferSeconds += std::chrono::duration<double>(t1 - t0).count();
        ringSeconds += std::chrono::duration<double>(t2 - t1).count();

        const std::string& last = pool[(kLines - 1) & 4095];
        std::int32_t rows = 0;
        for (const IFACETEXTLINEREC* line = buffer.GetFirstLine(); line; line = line->GetNext())
            rows += buffer.CountWrappedRows(line->GetText());
        done = done && last == buffer.GetLastLine()->GetText() && last == ring.data() + lastAt &&
               rows == buffer.GetWrappedLineCount() && rows > 1000;
    }
    font.reset();
    screen.Stop();
    if (!done) {
        state.SkipWithError("the buffer or the ring does not hold the lines added");
        return;
    }
    const double lines = double(kLines) * double(state.iterations());
    state.counters["lines_per_s"] = lines / bufferSeconds;
    state.counters["ring_lines_per_s"] = lines / ringSeconds;
    state.counters["ratio"] = bufferSeconds / ringSeconds;  // buffer time over ring time
}
BENCHMARK(BM_AddLinesAgainstRing)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

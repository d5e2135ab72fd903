// The HUD benchmarks' common stage: the sample installation on the headless device as the
// HUD root sets it up (textures, colours, fonts), the English texts, the definitions and
// a HUD root in cursor mode over the given controller; and the alternating-block timing
// that sets two kinds of frame against each other in one run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/framecheck.h"
#include "bench/installedwindow.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifacefontmanager.h"
#include "tests/support/installedhud.h"
#include "worldactor/player/ctrlactor.h"

namespace benchstage {

class HudStage {
public:
    // error stays empty when everything is up; the controller is the HUD's from then on.
    HudStage(int width, int height, CTRLACTOR* controller, std::string* error) : width(width), height(height) {
        const std::filesystem::path* install = Installation(error);
        if (install) *error = hud.Start(*install, width, height);
        if (error->empty()) {
            texts = std::make_unique<TEXTRSCMGR>(&hud.context);
            texts->SetLastInChain();
            if (!texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts)) *error = "no texts";
            hud.context.texts = hud.context.englishTexts = texts.get();
        }
        if (error->empty()) {
            try {
                Def::CreateDatabase();
            } catch (...) {
                *error = "the definitions did not load";
            }
        }
        if (error->empty()) {
            root = std::make_unique<BASEIFACE>(&hud.context, nullptr);
            root->SetHudMode(HudMode::Cursor);
            SetIFACEController(controller);
            if (!GetHudFont(HudFont::Iface)) *error = "the HUD has no IFACE font";
        }
    }
    ~HudStage() {
        SetIFACEController(nullptr);
        root.reset();
        IFACEFontManager::Get()->ClearFontResources();
        if (Def::HasDatabase()) Def::DestroyDatabase();
        hud.context.texts = hud.context.englishTexts = nullptr;
        texts.reset();
        hud.Stop();
    }
    HudStage(const HudStage&) = delete;
    HudStage& operator=(const HudStage&) = delete;

    int width, height;
    testsupport::InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<BASEIFACE> root;
};

// One kind of frame for AlternateKinds: its counter's name, the frame, what readies the
// stage for its block (not timed) and what ends the block (timed: a read-back that waits
// for the device to finish the block's frames).
struct FrameKind {
    const char* name;
    std::function<void()> frame;
    std::function<void()> ready = nullptr;
    std::function<void()> settle = nullptr;
};

struct KindTimes {
    std::vector<double> seconds;  // each kind's, in the given order
    double frames = 0.0;          // of each kind
};

// Blocks of frames of each kind in turn, so drift of the machine falls on all alike; the
// iteration time is the sum, and the counters get each kind's frame rate under its name.
inline KindTimes AlternateKinds(benchmark::State& state, int block, int blocks, const std::vector<FrameKind>& kinds) {
    using Clock = std::chrono::steady_clock;
    KindTimes times;
    times.seconds.assign(kinds.size(), 0.0);
    for (auto _ : state) {
        double iteration = 0.0;
        for (int b = 0; b < blocks; ++b)
            for (std::size_t k = 0; k < kinds.size(); ++k) {
                if (kinds[k].ready) kinds[k].ready();
                const auto start = Clock::now();
                for (int i = 0; i < block; ++i) kinds[k].frame();
                if (kinds[k].settle) kinds[k].settle();
                const double took = std::chrono::duration<double>(Clock::now() - start).count();
                times.seconds[k] += took;
                iteration += took;
            }
        state.SetIterationTime(iteration);
    }
    times.frames = double(state.iterations()) * block * blocks;
    for (std::size_t k = 0; k < kinds.size(); ++k) state.counters[kinds[k].name] = times.frames / times.seconds[k];
    return times;
}

// Frames of a and of b in alternating blocks of 50; the counters get both frame rates and
// the ratio of a's time over b's.
template <class A, class B>
void AlternateBlocks(benchmark::State& state, A&& a, B&& b, const char* aName, const char* bName) {
    const KindTimes times = AlternateKinds(state, 50, 6,
                                           {{aName, [&] { benchmark::DoNotOptimize(a()); }},
                                            {bName, [&] { benchmark::DoNotOptimize(b()); }}});
    state.counters["ratio"] = times.seconds[0] / times.seconds[1];
}

}  // namespace benchstage

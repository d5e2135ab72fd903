// The HUD benchmarks' common stage: the sample installation on the headless device as the
// HUD root sets it up (textures, colours, fonts), the English texts, the definitions and
// a HUD root in cursor mode over the given controller; and the alternating-block timing
// that sets two kinds of frame against each other in one run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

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

// Frames of a and of b in alternating blocks, so drift of the machine falls on both
// alike; the counters get both frame rates and the ratio of a's time over b's.
template <class A, class B>
void AlternateBlocks(benchmark::State& state, A&& a, B&& b, const char* aName, const char* bName) {
    constexpr int kBlock = 50, kBlocks = 6;
    using Clock = std::chrono::steady_clock;
    double aSeconds = 0.0, bSeconds = 0.0;
    for (auto _ : state) {
        const double before = aSeconds + bSeconds;
        for (int block = 0; block < kBlocks; ++block) {
            const auto start = Clock::now();
            for (int i = 0; i < kBlock; ++i) benchmark::DoNotOptimize(a());
            const auto middle = Clock::now();
            for (int i = 0; i < kBlock; ++i) benchmark::DoNotOptimize(b());
            const auto end = Clock::now();
            aSeconds += std::chrono::duration<double>(middle - start).count();
            bSeconds += std::chrono::duration<double>(end - middle).count();
        }
        state.SetIterationTime(aSeconds + bSeconds - before);
    }
    const double frames = double(state.iterations()) * kBlock * kBlocks;
    state.counters[aName] = frames / aSeconds;
    state.counters[bName] = frames / bSeconds;
    state.counters["ratio"] = aSeconds / bSeconds;
}

}  // namespace benchstage

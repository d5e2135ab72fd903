// A custom-effect script played along a moving segment, against a hand-written reference
// making the same emissions.
//
// Method: the scanner's beam element ("[0, 100000, 0.02] PARTICLE(23, GetPos(),
// MOVEMENT(Random(9) - 4, 6, Random(9) - 4), COLORRGBA(80, 160, 255, 200), 0.5, 400)")
// loaded into a chain; each iteration is one trigger of a 0.2 s window, ten emissions
// placed along a 500-unit segment, every argument of each emission evaluated as the
// particle element evaluates them (kind, position, velocity, colour, size, lifetime) into
// a sink. The reference computes the same ten records in plain code. The particle add
// that both would end in is the same call and is left out. Figures per trigger (items:
// emissions).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cmath>

#include "fx/customeffect.h"
#include "fx/fxscriptmgr.h"
#include "platform/crt/crt.h"

namespace customeffect_bench {

constexpr const char* kScript =
    "[0, 100000, 0.02] PARTICLE(23, GetPos(), MOVEMENT(Random(9) - 4, 6, Random(9) - 4), "
    "COLORRGBA(80, 160, 255, 200), 0.5, 400);";
constexpr int kEmissions = 10;

struct Record {
    std::uint16_t kind;
    kvVector3 position, velocity;
    std::uint8_t colour[4];
    float size;
    std::uint16_t lifetime;
};

void Script(benchmark::State& state) {
    CUSTOMEFFECTCHAIN chain;
    const std::int32_t id = chain.LoadScriptText(kScript);
    Record sink{};
    chain.SetEmissionObserver([&](const CUSTOMEFFECT& element, const FXHANDLE& at) {
        FXHANDLE& handle = const_cast<FXHANDLE&>(at);
        FXITEM v[6];
        for (int i = 0; i < 6; ++i) element.GetArg(i)->Evaluate(v[i], handle);
        sink.kind = static_cast<std::uint16_t>(v[0].Number());
        sink.position = v[1].Vec();
        sink.velocity = v[2].Vec();
        for (int i = 0; i < 4; ++i) sink.colour[i] = v[3].data[i];
        sink.size = v[4].Number();
        sink.lifetime = static_cast<std::uint16_t>(v[5].Number());
        benchmark::DoNotOptimize(sink);
    });
    FXHANDLE handle;
    handle.scriptId = id;
    handle.from = {0, 0, 0};
    handle.to = {0, 0, 500};
    handle.windowLength = 0.2f;
    float start = 0.0f;
    for (auto _ : state) {
        handle.windowStart = start;
        chain.Execute(nullptr, &handle);
        start = start < 1000.0f ? start + 0.2f : 0.0f;
    }
    state.SetItemsProcessed(state.iterations() * kEmissions);
}

void Reference(benchmark::State& state) {
    Record sink{};
    const kvVector3 from{0, 0, 0}, to{0, 0, 500};
    for (auto _ : state) {
        for (int i = 0; i < kEmissions; ++i) {
            const float t = static_cast<float>(i) * 0.1f;
            sink.kind = 23;
            sink.position = {from.X + (to.X - from.X) * t, from.Y + (to.Y - from.Y) * t, from.Z + (to.Z - from.Z) * t};
            sink.velocity = {static_cast<float>(crt::rand() % 9) - 4.0f, 6.0f,
                             static_cast<float>(crt::rand() % 9) - 4.0f};
            sink.colour[0] = 80;
            sink.colour[1] = 160;
            sink.colour[2] = 255;
            sink.colour[3] = 200;
            sink.size = 0.5f;
            sink.lifetime = 400;
            benchmark::DoNotOptimize(sink);
        }
    }
    state.SetItemsProcessed(state.iterations() * kEmissions);
}

BENCHMARK(Script);
BENCHMARK(Reference);

}  // namespace customeffect_bench

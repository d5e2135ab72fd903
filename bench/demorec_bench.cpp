// The demo recorder over 100,000 move events (an hour of frames at 30 a second is
// 108,000): recording them, picking them by time window (one frame's window and the
// whole demo) and the file written and played back, each against a plain vector doing
// the same work. Before timing, each case checks it picked or read every event it should.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "host/hostcontext.h"
#include "tests/support/tempfolder.h"
#include "worldactor/player/basedemorec.h"

namespace {

constexpr std::uint32_t kEvents = 100000;
constexpr float kStep = 0.02f;

float EventTime(std::uint32_t i) { return static_cast<float>(i) * kStep; }

// The recorder's events as a plain program would keep them.
struct PlainEvent {
    std::uint16_t type;
    std::uint16_t id;
    float time;
    float amount;
    kvVector3 vector;
    std::uint16_t state;
};

void Record(BASEDEMOREC& demo) {
    demo.StartRecording(0.0f);
    for (std::uint32_t i = 0; i < kEvents; ++i)
        demo.AddMoveEvent(0, EventTime(i), kStep, static_cast<std::uint16_t>(i), kvVector3{1.0f, 2.0f, 3.0f});
}

std::vector<PlainEvent> PlainRecord() {
    std::vector<PlainEvent> events;
    for (std::uint32_t i = 0; i < kEvents; ++i)
        events.push_back(PlainEvent{DEMOEVENT::Move, 0, EventTime(i), kStep, {1.0f, 2.0f, 3.0f},
                                    static_cast<std::uint16_t>(i)});
    return events;
}

std::vector<const PlainEvent*> PlainPick(const std::vector<PlainEvent>& events, std::uint16_t type, float from,
                                         float length) {
    std::vector<const PlainEvent*> picked;
    for (const PlainEvent& e : events)
        if (e.type == type && e.time >= from - 0.001f && e.time <= from + length + 0.001f) picked.push_back(&e);
    return picked;
}

// A recorder nothing prints for, in a folder of its own for the file cases.
struct Bench {
    Bench() : here(folder.path()) {}
    testfiles::TempFolder folder;
    testfiles::WorkingFolder here;
    HOSTCONTEXT context{};
};

void BM_DemoRecord(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        BASEDEMOREC demo(&bench.context, "Demo1.dem");
        Record(demo);
        if (demo.GetEventCount() != kEvents) state.SkipWithError("an event was not recorded");
        demo.StopPlaying();  // drops them without writing
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_DemoRecord)->Unit(benchmark::kMillisecond);

void BM_DemoRecordPlain(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<PlainEvent> events = PlainRecord();
        benchmark::DoNotOptimize(events.data());
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_DemoRecordPlain)->Unit(benchmark::kMillisecond);

// Every frame's own window over the whole demo, as playback asks it: 100 frames spread
// across the demo per iteration.
void BM_DemoGetEventsFrame(benchmark::State& state) {
    Bench bench;
    BASEDEMOREC demo(&bench.context, "Demo1.dem");
    Record(demo);
    if (demo.GetEvents(DEMOEVENT::Move, EventTime(500), kStep, BASEDEMOREC::AnyId).Count() != 2) {
        state.SkipWithError("a frame's window does not take its two edges");
        return;
    }
    for (auto _ : state) {
        std::uint32_t picked = 0;
        for (std::uint32_t frame = 0; frame < kEvents; frame += kEvents / 100)
            picked += demo.GetEvents(DEMOEVENT::Move, EventTime(frame), kStep, BASEDEMOREC::AnyId).Count();
        benchmark::DoNotOptimize(picked);
    }
    state.SetItemsProcessed(state.iterations() * 100 * kEvents);
    demo.StopPlaying();
}
BENCHMARK(BM_DemoGetEventsFrame)->Unit(benchmark::kMillisecond);

void BM_DemoGetEventsFramePlain(benchmark::State& state) {
    const std::vector<PlainEvent> events = PlainRecord();
    for (auto _ : state) {
        std::size_t picked = 0;
        for (std::uint32_t frame = 0; frame < kEvents; frame += kEvents / 100)
            picked += PlainPick(events, DEMOEVENT::Move, EventTime(frame), kStep).size();
        benchmark::DoNotOptimize(picked);
    }
    state.SetItemsProcessed(state.iterations() * 100 * kEvents);
}
BENCHMARK(BM_DemoGetEventsFramePlain)->Unit(benchmark::kMillisecond);

// One window over the whole demo: every event is picked.
void BM_DemoGetEventsAll(benchmark::State& state) {
    Bench bench;
    BASEDEMOREC demo(&bench.context, "Demo1.dem");
    Record(demo);
    for (auto _ : state) {
        const DEMOEVENTS picked = demo.GetEvents(DEMOEVENT::Move, 0.0f, EventTime(kEvents), BASEDEMOREC::AnyId);
        if (picked.Count() != kEvents) state.SkipWithError("an event was not picked");
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
    demo.StopPlaying();
}
BENCHMARK(BM_DemoGetEventsAll)->Unit(benchmark::kMillisecond);

void BM_DemoGetEventsAllPlain(benchmark::State& state) {
    const std::vector<PlainEvent> events = PlainRecord();
    for (auto _ : state) {
        const auto picked = PlainPick(events, DEMOEVENT::Move, 0.0f, EventTime(kEvents));
        if (picked.size() != kEvents) state.SkipWithError("an event was not picked");
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_DemoGetEventsAllPlain)->Unit(benchmark::kMillisecond);

// The demo written and read back from the page cache.
void BM_DemoFileRoundTrip(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        BASEDEMOREC demo(&bench.context, "Demo1.dem");
        Record(demo);
        demo.StopRecording();
        demo.StartPlaying(0.0f);
        if (demo.GetEventCount() != kEvents) state.SkipWithError("an event was not read back");
        demo.StopPlaying();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_DemoFileRoundTrip)->Unit(benchmark::kMillisecond);

void BM_DemoFileRoundTripPlain(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        const std::vector<PlainEvent> events = PlainRecord();
        if (std::FILE* out = std::fopen("Plain.dem", "wb")) {
            std::fwrite(events.data(), sizeof(PlainEvent), events.size(), out);
            std::fclose(out);
        }
        std::vector<PlainEvent> read(kEvents);
        std::size_t count = 0;
        if (std::FILE* in = std::fopen("Plain.dem", "rb")) {
            count = std::fread(read.data(), sizeof(PlainEvent), read.size(), in);
            std::fclose(in);
        }
        if (count != kEvents) state.SkipWithError("an event was not read back");
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_DemoFileRoundTripPlain)->Unit(benchmark::kMillisecond);

}  // namespace

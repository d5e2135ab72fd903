// A mission's text expansion (ExpandText) of a 1,000-character text holding 50 "%"
// commands (NPC names, target values and states, rewards, the time left, one nested
// argument) beside a plain copy of the same text into the same room. Items are texts;
// each case reports texts per second, and the expansion its bytes per second too, so the
// two read as a ratio.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "gamebase/gamecalendar.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "worldactor/charsys/basemission.h"

namespace mission_bench {

// Both benchmarks draw on one Stage, made on first use, which writes a small set of definition and
// language files, loads them, and creates a mission and the source text. The constructor sets
// ready as its last act, so a failed step leaves it false and both cases skip with an error.
// ExpandText reads the mission's data through the host context, while the plain copy touches only
// the text and gives the baseline.
constexpr std::size_t TextLength = 1000;
constexpr std::int32_t Commands = 50;

struct Stage {
    Stage() {
        const auto definitions = folder.path() / "definitions";
        // Goes first, so that the files with rows written below are the ones that remain.
        testfiles::WriteHeaderOnlyDefinitions(definitions);
        using testfiles::DefinitionRows;
        testfiles::WriteFile(definitions / "MissionBases.csv",
                             DefinitionRows("MissionBases.csv", {{{"EntryId", "1"},
                                                                  {"HoursToComplete", "60"},
                                                                  {"MoneyReward", "250"}}}));
        // The ids tie the rows together: the record's definitionId 1 is the EntryId in
        // MissionBases.csv, and NpcId 5 here is the EntryId in Npcs.csv. Change one and its
        // partner has to follow.
        testfiles::WriteFile(definitions / "MissionNpcs.csv",
                             DefinitionRows("MissionNpcs.csv", {{{"EntryId", "1"}, {"NpcId", "5"}}}));
        testfiles::WriteFile(definitions / "MissionTargets.csv",
                             DefinitionRows("MissionTargets.csv", {{{"EntryId", "1"},
                                                                    {"MissionTargetType", "2"},
                                                                    {"TargetValue1", "5"},
                                                                    {"TargetValue2", "4"}}}));
        testfiles::WriteFile(definitions / "Npcs.csv",
                             DefinitionRows("Npcs.csv", {{{"EntryId", "5"}, {"NameGenerationFlags", "1"}}}));
        testfiles::WriteFile(folder.path() / "Language" / "en" / "Text.ini",
                             "DIALOG\nset 10015 \" %d days\" ;\nset 10016 \" %d day\" ;\nset 10017 \" %d hours\" ;\n"
                             "set 10018 \" %d hour\" ;\nset 10020 \"open\" ;\nset 10021 \"under way\" ;\n"
                             "set 10022 \"done\" ;\n");
        // The files must be on disk by now, and the base folder set before the database is created
        // and the relative language path is parsed.
        if (!SetBaseFolder(folder.path().string())) return;
        Def::CreateDatabase();
        texts = std::make_unique<TEXTRSCMGR>(&context);
        texts->SetLastInChain();
        if (!texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts)) return;
        // Set only once parsing has succeeded; after an early return the context holds no texts
        // and mission stays null.
        context.texts = texts.get();
        calendar.SetDate(2750, 100);
        context.calendar = &calendar;
        CS_MISSIONRECORD record;
        record.missionId = 1;
        record.definitionId = 1;
        // Created after texts and calendar are in the context, whose address it is given. reset
        // takes the raw pointer because make_unique cannot supply the custom deleter.
        mission.reset(new CS_BASEMISSION(&context, record));
        // The last entry nests one command as the first argument of another, so the inner one has
        // to be expanded before the outer can look up its value.
        const char* commands[] = {"%NPC_NAME(0)", "%TARGET_VALUE(0,1)", "%TARGET_STATUS(0)", "%REWARD_MONEY",
                                  "%MISSION_TIME", "%TARGET_VALUE(%NPC_TYPE(0),0)"};
        for (std::int32_t i = 0; i < Commands; ++i) {
            text += "Plain words between the commands ";
            text += commands[i % 6];
            text += ' ';
        }
        while (text.size() < TextLength) text += "and more words to read. ";
        text.resize(TextLength);
        ready = true;
    }
    // Teardown runs against the order of setup: the mission goes while its context, texts and
    // definitions still exist, and the context's pointer is cleared before the texts are freed.
    // After an early return mission is null, and unique_ptr then does not call Releaser.
    ~Stage() {
        mission.reset();
        context.texts = nullptr;
        texts.reset();
        Def::DestroyDatabase();
    }

    testfiles::TempFolder folder;
    testfiles::SavedFolders saved;
    HOSTCONTEXT context{};
    GAMECALENDAR calendar;
    std::unique_ptr<TEXTRSCMGR> texts;
    // The mission is given up through Release, not delete.
    struct Releaser {
        void operator()(CS_BASEMISSION* m) const { m->Release(); }
    };
    std::unique_ptr<CS_BASEMISSION, Releaser> mission;
    std::string text;
    bool ready = false;
};

Stage& TheStage() {
    // Built once, on the first call, and kept until the program ends. Both benchmarks call this
    // before their loops, so the setup is not timed.
    static Stage stage;
    return stage;
}

void BM_ExpandText(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.ready) {
        state.SkipWithError("the mission stage was not set up");
        return;
    }
    std::vector<char> room(4000);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const std::int32_t length =
            stage.mission->ExpandText(stage.text.c_str(), room.data(), static_cast<std::int32_t>(room.size()));
        benchmark::DoNotOptimize(room.data());
        // Sums the lengths ExpandText returns, so the byte rate follows the expanded output and
        // not the source text.
        bytes += length;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ExpandText)->Unit(benchmark::kMicrosecond);

void BM_PlainCopy(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.ready) {
        state.SkipWithError("the mission stage was not set up");
        return;
    }
    std::vector<char> room(4000);
    for (auto _ : state) {
        // Leaves one byte for the terminator: with a room of 4,000 at most 3,999 are copied, and
        // the 1,000-character text fits whole.
        const std::size_t length = std::min(stage.text.size(), room.size() - 1);
        std::memcpy(room.data(), stage.text.data(), length);
        room[length] = 0;
        benchmark::DoNotOptimize(room.data());
        // Makes the compiler assume the room is read, so the copy cannot be dropped as a dead
        // store.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(TextLength));
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMicrosecond);

}  // namespace mission_bench

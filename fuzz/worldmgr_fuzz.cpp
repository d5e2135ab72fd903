// The world manager built over a world file whose entity block is the input, with
// effects off and on. Every entity the two creation registries name is handed to a
// creator that reads the whole record it is given, so a record longer than the
// entity's data reads out of bounds under the sanitizers. A manager that is built
// must give start positions, spawn groups and the compass without fault; one that
// is not must leave the context without a world manager.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "fx/worldgfx.h"
#include "fuzz/fuzzsupport.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "tools/mkworld/kbspwriter.h"

namespace worldmgr_fuzz {

volatile unsigned sink = 0;

void Read(std::int32_t size, const std::byte* data) {
    if (!data) return;
    for (std::int32_t i = 0; i < size; ++i) sink = sink + static_cast<unsigned>(data[i]);
}

COMPONENT* Create(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t, std::uint32_t, std::int32_t size,
                  const std::byte* data, float) {
    Read(size, data);
    if (category == 7) return new BASEWORLDGFX(context, 0.0f);
    if (category == 3) return new BASEWORLDACTOR(context);
    return nullptr;
}

// Every type id of both registries, and the rain.
bool List(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    static const std::int32_t kIds[] = {65536, 65537, 65538, 65539, 65540, 65541, 65542, 65543, 65544, 65545,
                                        65581, 65546, 65547, 65548, 65549, 65550, 65551, 65552, 65566, 65570,
                                        65574, 65582, 65553, 4,     5,     6,     7,     25,    26,    27,
                                        28,    29,    65565, 39,    37};
    count = static_cast<std::int32_t>(std::size(kIds));
    ids.reset(new std::int32_t[std::size(kIds)]);
    for (std::size_t i = 0; i < std::size(kIds); ++i) ids[i] = kIds[i];
    return true;
}

CREATORRECORD* Maker() {
    auto* record = new CREATORRECORD;
    record->create = Create;
    record->listTypeIds = List;
    return record;
}

void Build(std::uint8_t effects) {
    HOSTCONTEXT context{};
    context.effectsOn = effects;
    try {
        WORLDMGR world(&context, "fuzz.bsp", nullptr, WORLDMGR::OptionNoDescription, nullptr, nullptr);
        FUZZ_CHECK(context.worldManager == &world);
        FUZZ_CHECK(world.GetStartPosCount() >= 1);
        for (int i = 0; i < world.GetStartPosCount(); ++i) {
            const kvVector3* start = world.GetStartPos(i);
            FUZZ_CHECK(start != nullptr);
            sink = sink + static_cast<unsigned>(start->X != 0.0f);
        }
        FUZZ_CHECK(world.GetStartPos(world.GetStartPosCount()) == nullptr);
        float north = 0.0f;
        sink = sink + static_cast<unsigned>(world.GetCompassNorth(&north)) + static_cast<unsigned>(north > 0.0f);
        FUZZ_CHECK((world.GetWeatherManager() != nullptr) <= (effects != 0));
        world.AddSpawnPoint(kvVector3{1, 2, 3}, 3, -1);
        FUZZ_CHECK(world.GetSpawnPointCount(32) == 4 && world.GetSpawnPoint(3, -1) == world.GetSpawnPoint(3, 32));
    } catch (const EXCEPTION&) {
    }
    FUZZ_CHECK(context.worldManager == nullptr);
}

}  // namespace worldmgr_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    static const bool registered = [] {
        const CREATORMAKER makers[] = {worldmgr_fuzz::Maker};
        GetComponentFactory()->RegisterAll(makers);
        return true;
    }();
    (void)registered;
    kbspwriter::World world;
    world.Header().EntData(fuzz::Bytes(data, size)).End();
    fuzz::WriteFile("fuzz.bsp", world.Bytes());
    worldmgr_fuzz::Build(0);
    worldmgr_fuzz::Build(1);
    return 0;
}

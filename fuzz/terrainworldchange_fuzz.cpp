// A terrain world's edge change read from a world file whose entity block is the input:
// the first "TerrainWorldChange" entity's four world ids are read with bounds, whatever
// the entity's declared type holds. Each side's crossing must leave the position clamped
// to the edge and, without a definitions table, never lead anywhere.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/World/world.h"
#include "fuzz/fuzzsupport.h"
#include "gamebase/WorldActor/movingobject.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "tools/mkworld/kbspwriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    kbspwriter::World file;
    file.Header().EntData(fuzz::Bytes(data, size)).End();
    fuzz::WriteFile("fuzz.bsp", file.Bytes());
    HOSTCONTEXT context{};
    try {
        WORLDMGR world(&context, "fuzz.bsp", nullptr, WORLDMGR::OptionNoDescription, nullptr, nullptr);
        world.GetEngineWorld()->UsesTerrain = 1;
        MOVINGOBJECT object(&context, 1);
        const kvVector3 crossings[] = {{13600, 0, 0}, {-13600, 0, 0}, {0, 0, 13600}, {0, 0, -13600}, {20000, 5, -20000}};
        for (const kvVector3& crossing : crossings) {
            kvVector3 p = crossing;
            MOVINGOBJECT::WORLDCHANGE change;
            FUZZ_CHECK(!object.CheckTerrainWorldChange(&p, &change));
            FUZZ_CHECK(std::fabs(p.X) <= 13568.0f && std::fabs(p.Z) <= 13568.0f);
        }
    } catch (const EXCEPTION&) {
    }
    return 0;
}

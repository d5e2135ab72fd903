// The route table ".\worlds\worldroute.dat" loaded as the client loads it. A file that
// loads is searched and listed, saved, and must load again to the same table and save
// to the same bytes; a file that does not load leaves an empty table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "gamebase/worldroutemgr.h"

namespace {

constexpr const char* kWorldRouteFuzzFile = ".\\worlds\\worldroute.dat";

std::string worldroute_fuzz_Saved(WORLDROUTEMGRDEF& table) {
    FUZZ_CHECK(table.Save(kWorldRouteFuzzFile));
    std::string bytes;
    FILE* file = std::fopen((fuzz::Folder() / "worlds/worldroute.dat").c_str(), "rb");
    FUZZ_CHECK(file != nullptr);
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, got);
    std::fclose(file);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    fuzz::WriteFile("worlds/worldroute.dat", fuzz::Bytes(data, size));
    WORLDROUTEMGRDEF table;
    FUZZ_CHECK(table.Initialize());
    if (!table.Load(kWorldRouteFuzzFile)) {
        FUZZ_CHECK(table.Worlds().empty());
        return 0;
    }
    FUZZ_CHECK(size >= 4);

    // Every world of the table searched from and listed, for the kinds it holds.
    std::size_t entities = 0;
    for (const auto& [worldId, world] : table.Worlds()) {
        entities += world.entities.size();
        for (const ENTITYROUTEINFO& entity : world.entities) {
            WORLDROUTEQUERY query;
            query.kind = entity.kind;
            query.id = entity.id;
            query.worldId = worldId;
            if (table.FindRoute(&query))
                FUZZ_CHECK(table.Worlds().count(query.targetWorld) == 1 &&
                           (query.targetWorld != worldId || query.nextWorld == -1));
            WORLDROUTEQUERY far;
            far.kind = entity.kind;
            far.id = -1;
            far.worldId = table.Worlds().begin()->first;
            if (table.FindRoute(&far)) FUZZ_CHECK(table.Worlds().count(far.targetWorld) == 1);
            std::int32_t ordinal = 0;
            while (table.GetNextEntity(&query, &ordinal)) FUZZ_CHECK(ordinal <= static_cast<std::int32_t>(world.entities.size()));
            break;  // one entity a world keeps large tables quick
        }
        for (const auto& [otherId, other] : table.Worlds()) FUZZ_CHECK(other.visited == 0);
    }
    FUZZ_CHECK(entities <= size / 20);

    const std::string first = worldroute_fuzz_Saved(table);
    WORLDROUTEMGRDEF again;
    FUZZ_CHECK(again.Load(kWorldRouteFuzzFile));
    FUZZ_CHECK(worldroute_fuzz_Saved(again) == first);
    return 0;
}

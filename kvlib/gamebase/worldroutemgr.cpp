/*
 * Keeps, for each world id, a list of entities ordered by kind and id and a separate list of its
 * exits, and finds the way to an entity that may lie in another world. AddEntity, which Load also
 * uses, keeps both lists in step. FindRoute treats exits as links between worlds, searches them
 * breadth-first and reports the next world and the point to head for. Its marks live in the shared
 * world records and are reset afterwards, so two searches must not run on one table at the same
 * time. Save writes the entities without the exit lists, and a file that Load refuses leaves the
 * table empty.
 */
#include "gamebase/worldroutemgr.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <string>

#include "engine/Actor/keybytes.h"
#include "host/errorlog.h"
#include "host/vfile.h"
#include "host/vfile_dos.h"
#include "platform/win32/kernel.h"

namespace {

// Far above any real table (20 bytes an entity); a larger file is no route table.
constexpr std::uint64_t kWorldRouteMaxFileBytes = 64u << 20;
constexpr std::size_t kWorldRouteWorldHeader = 8;  // world id, entity count
constexpr std::size_t kWorldRouteEntityBytes = 20;  // kind, id, three f32

// For these two kinds the entity's id is the id of the world the exit leads to; FindRoute looks it
// up as such.
bool worldroutemgr_IsExit(std::int32_t kind) { return kind == 1 || kind == 2; }

// The table's order: by kind, then id, where -1 on either side is never less.
bool worldroutemgr_Less(std::int32_t kindA, std::int32_t idA, std::int32_t kindB, std::int32_t idB) {
    // With equal kinds, -1 is neither before nor after any id, so a search for (2, -1) stops at
    // the first entity of kind 2, and a stored -1 stops a search for any id of its kind.
    if (kindA != kindB) return kindA < kindB;
    return idA != -1 && idB != -1 && idA < idB;
}

// -1 is a wildcard on both sides: a stored -1 answers any wanted id, and a wanted -1 accepts any
// stored one.
bool worldroutemgr_IdMatches(std::int32_t stored, std::int32_t wanted) {
    return stored == -1 || wanted == -1 || stored == wanted;
}

float worldroutemgr_Distance(const float a[3], const float b[3]) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return std::sqrt(x * x + y * y + z * z);
}

// The first entity not less than (kind, id), when it is of that kind with a matching id.
std::size_t worldroutemgr_Lookup(const WORLDROUTEDATA& world, std::int32_t kind, std::int32_t id) {
    // The entity count serves as "not found", so callers compare the result with the size of the
    // list.
    const std::size_t none = world.entities.size();
    for (std::size_t i = 0; i < world.entities.size(); ++i) {
        const ENTITYROUTEINFO& entity = world.entities[i];
        // Relies on the order AddEntity keeps, as the first entity that is not less decides the
        // result. With (1,5), (1,9), (2,3), a search for (1,9) returns 1; a search for (1,7) also
        // stops at (1,9), whose id differs, and returns 3, the "none" value.
        if (worldroutemgr_Less(entity.kind, entity.id, kind, id)) continue;
        return entity.kind == kind && worldroutemgr_IdMatches(entity.id, id) ? i : none;
    }
    return none;
}

// Lets the unique_ptr close the file on every way out of a scope, early returns included.
struct worldroutemgr_Closer {
    void operator()(kvVFile* handle) const { kvVFile_Close(handle); }
};
using worldroutemgr_Handle = std::unique_ptr<kvVFile, worldroutemgr_Closer>;

// Separates the outcomes so that Load can log a fitting reason; Missing also covers a handle that
// came back without a file.
enum class worldroutemgr_Read { Missing, Read, TooLarge, Failed };

worldroutemgr_Read worldroutemgr_ReadWhole(const char* path, std::string& bytes) {
    worldroutemgr_Handle handle(kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, path, nullptr, VFileOpen::ReadOnly));
    if (!handle || !handle->file) return worldroutemgr_Read::Missing;
    Kv::VFile& file = *handle->file;
    char block[4096];
    // Reading stops as soon as the limit is passed, so an oversized file costs at most one block
    // beyond it in memory.
    while (bytes.size() <= kWorldRouteMaxFileBytes) {
        file.read(block, sizeof block);
        // The bytes are taken before the stream is tested, because the last read usually comes up
        // short and sets the fail state while still delivering data: a 5000-byte file gives 4096,
        // then 904 with the stream already at its end.
        if (file.gcount() > 0) bytes.append(block, static_cast<std::size_t>(file.gcount()));
        if (!file) break;
    }
    if (bytes.size() > kWorldRouteMaxFileBytes) return worldroutemgr_Read::TooLarge;
    // Reaching the end sets the end and fail states but not bad, so bad alone marks a real read
    // error.
    return file.bad() ? worldroutemgr_Read::Failed : worldroutemgr_Read::Read;
}

}  // namespace

WORLDROUTEDATA* WORLDROUTEMGRDEF::GetWorld(std::int32_t worldId) {
    try {
        // Indexing adds an empty world when the id is new, so this both finds and creates;
        // FindWorld is the lookup that leaves the table unchanged. Null is returned when an
        // exception, such as failed allocation, prevents the entry.
        WORLDROUTEDATA& world = worlds[worldId];
        world.worldId = worldId;
        return &world;
    } catch (const std::exception&) {
        return nullptr;
    }
}

const WORLDROUTEDATA* WORLDROUTEMGRDEF::FindWorld(std::int32_t worldId) const {
    const auto found = worlds.find(worldId);
    return found == worlds.end() ? nullptr : &found->second;
}

bool WORLDROUTEMGRDEF::Initialize() { return true; }

void WORLDROUTEMGRDEF::Clear() { worlds.clear(); }

void WORLDROUTEMGRDEF::AddEntity(std::int32_t worldId, const float position[3], std::int32_t kind, std::int32_t id) {
    WORLDROUTEDATA* world = GetWorld(worldId);
    if (world == nullptr) {
        OutputDebugStringA("WorldID not found");
        return;
    }
    // The record is copied into both lists below, so a later change to one copy would not reach
    // the other.
    ENTITYROUTEINFO entity;
    entity.kind = kind;
    entity.id = id;
    std::memcpy(entity.position, position, sizeof entity.position);
    // After the last entity the new one does not precede; entities are mostly added in
    // order, so the walk from the end stops at once.
    std::size_t at = world->entities.size();
    while (at > 0 && worldroutemgr_Less(kind, id, world->entities[at - 1].kind, world->entities[at - 1].id)) --at;
    // An entity equal to an existing one is kept and placed after it. With ids 3 and 7 of one
    // kind, a new 5 moves past 7, stops at 3 and lands between them.
    world->entities.insert(world->entities.begin() + static_cast<std::ptrdiff_t>(at), entity);
    // Exits are appended in the order they were added, not sorted; FindRoute follows them in that
    // order, which decides between equally short ways.
    if (worldroutemgr_IsExit(kind)) world->exits.push_back(entity);
}

// Steps through the matches of one world with ordinal as the cursor: start at 0 and call again
// with the value left there. With three matches it becomes 1, 2, 3, and the fourth call returns
// false without changing it.
bool WORLDROUTEMGRDEF::GetNextEntity(WORLDROUTEQUERY* query, std::int32_t* ordinal) {
    const WORLDROUTEDATA* world = FindWorld(query->worldId);
    if (world == nullptr) return false;
    std::int32_t count = 0;
    for (const ENTITYROUTEINFO& entity : world->entities) {
        // The wildcard works on the query's side here: an entity stored with id -1 matches a query
        // for -1, not one for a specific id.
        if (entity.kind != query->kind || (query->id != -1 && entity.id != query->id)) continue;
        if (++count > *ordinal) {
            std::memcpy(query->point, entity.position, sizeof query->point);
            *ordinal = count;
            return true;
        }
    }
    return false;
}

bool WORLDROUTEMGRDEF::FindRoute(WORLDROUTEQUERY* query) {
    // Both stay -1 when nothing is found, and the query's point is then left as it was. When the
    // target lies in the current world, nextWorld stays -1 too while targetWorld names that world.
    query->nextWorld = -1;
    query->targetWorld = -1;
    query->reserved = 0;

    // Breadth-first, one generation at a time; each world remembers the root's child on
    // whose branch it lies. A world without an entry holds nothing and leads nowhere.
    struct Node {
        WORLDROUTEDATA* world;
        bool root;
        std::int32_t firstStep;  // the world the way leaves the current one for
    };
    std::vector<WORLDROUTEDATA*> marked;
    std::vector<Node> frontier;
    // Uses find and not GetWorld, so asking about an unknown world does not add it; the frontier
    // then stays empty and the search fails.
    if (auto found = worlds.find(query->worldId); found != worlds.end()) {
        found->second.visited = 1;
        marked.push_back(&found->second);
        frontier.push_back({&found->second, true, -1});
    }
    const Node* target = nullptr;
    std::vector<Node> next;
    while (!frontier.empty()) {
        for (const Node& node : frontier) {
            // The whole generation is tested before any of it is expanded, so the target found is
            // one with the fewest world changes.
            if (worldroutemgr_Lookup(*node.world, query->kind, query->id) < node.world->entities.size()) {
                target = &node;
                break;
            }
        }
        // Has to leave before the swap below, because target points into frontier and must stay
        // valid until the end of the method.
        if (target != nullptr) break;
        next.clear();
        for (const Node& node : frontier) {
            for (const ENTITYROUTEINFO& exit : node.world->exits) {
                auto found = worlds.find(exit.id);
                // Skipping visited worlds ends the search on circular links and also drops an exit
                // that leads back to its own world.
                if (found == worlds.end() || found->second.visited) continue;
                found->second.visited = 1;
                marked.push_back(&found->second);
                // A child of the root starts a branch under its own id, and deeper worlds inherit
                // it. If world 1 leads to 2 and 3, and 3 leads to 4, then 4 carries firstStep 3,
                // so a target in 4 gives nextWorld 3.
                next.push_back({&found->second, false, node.root ? exit.id : node.firstStep});
            }
        }
        frontier.swap(next);
    }
    // Runs on success and failure alike; a mark left behind would hide that world from the next
    // search.
    for (WORLDROUTEDATA* world : marked) world->visited = 0;
    if (target == nullptr) return false;

    query->targetWorld = target->world->worldId;
    query->nextWorld = target->firstStep;
    if (target->root) {
        // The nearest matching entity from the first one found; the earliest wins a tie.
        const WORLDROUTEDATA& here = *target->world;
        const std::size_t first = worldroutemgr_Lookup(here, query->kind, query->id);
        const ENTITYROUTEINFO* best = nullptr;
        float bestDistance = 0;
        // Starts at the match that the search already found, so best is set in the first round. It
        // goes on to the end of the kind, past ids that do not match, because several entities may
        // fit.
        for (std::size_t i = first; i < here.entities.size() && here.entities[i].kind == query->kind; ++i) {
            const ENTITYROUTEINFO& entity = here.entities[i];
            if (!worldroutemgr_IdMatches(entity.id, query->id)) continue;
            const float distance = worldroutemgr_Distance(entity.position, query->position);
            if (best == nullptr || distance < bestDistance) {
                best = &entity;
                bestDistance = distance;
            }
        }
        std::memcpy(query->point, best->position, sizeof query->point);
        return true;
    }
    // The entry must exist, since a target could be reached only from the frontier that this world
    // started.
    const WORLDROUTEDATA& current = worlds.find(query->worldId)->second;
    const ENTITYROUTEINFO* best = nullptr;
    float bestDistance = 0;
    for (const ENTITYROUTEINFO& exit : current.exits) {
        // Several exits may lead to the same next world; the one nearest to the query's position
        // is chosen, and on a tie the one added first.
        if (exit.id != target->firstStep) continue;
        const float distance = worldroutemgr_Distance(exit.position, query->position);
        if (best == nullptr || distance < bestDistance) {
            best = &exit;
            bestDistance = distance;
        }
    }
    if (best != nullptr) std::memcpy(query->point, best->position, sizeof query->point);
    return true;
}

bool WORLDROUTEMGRDEF::Save(const char* path) {
    // Layout: the world count, then for each world its id, its entity count and 20 bytes per
    // entity. One world with two entities takes 4 + 8 + 40 = 52 bytes. Exits are left out because
    // Load rebuilds them through AddEntity.
    kvkeybytes::Writer out;
    out.U32(static_cast<std::uint32_t>(worlds.size()));
    for (const auto& [worldId, world] : worlds) {
        out.I32(worldId);
        out.U32(static_cast<std::uint32_t>(world.entities.size()));
        for (const ENTITYROUTEINFO& entity : world.entities) {
            out.I32(entity.kind);
            out.I32(entity.id);
            for (const float value : entity.position) out.F32(value);
        }
    }
    // Written beside the table and put in its place whole, so that a failed write leaves
    // the old table as it was.
    const std::string temporary = std::string(path) + ".tmp";
    {
        worldroutemgr_Handle handle(
            kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, temporary.c_str(), nullptr, VFileOpen::Create));
        if (!handle || !handle->file) {
            LogMessage("@WWORLDROUTEMGR : cannot write %s", temporary.c_str());
            return false;
        }
        handle->file->write(reinterpret_cast<const char*>(out.bytes().data()),
                            static_cast<std::streamsize>(out.bytes().size()));
        // Flushing before the test brings out errors of data still held in the buffer, so a failed
        // write is noticed before the old table is replaced.
        handle->file->flush();
        if (!*handle->file) {
            LogMessage("@WWORLDROUTEMGR : writing %s failed", temporary.c_str());
            return false;
        }
    }
    // Comes after the inner block so that the handle is already closed; Windows generally does not
    // let a file be replaced while it is open.
    return ReplaceDiskFile(temporary, path);
}

bool WORLDROUTEMGRDEF::Load(const char* path) {
    // Clearing comes first, so a file that is missing or unreadable also leaves an empty table,
    // not the previous one.
    Clear();
    std::string bytes;
    switch (worldroutemgr_ReadWhole(path, bytes)) {
        case worldroutemgr_Read::Missing:
            LogMessage("@WWORLDROUTEMGR : cannot open %s", path);
            return false;
        case worldroutemgr_Read::TooLarge:
            LogMessage("@WWORLDROUTEMGR : %s is larger than a route table can be", path);
            return false;
        case worldroutemgr_Read::Failed:
            LogMessage("@WWORLDROUTEMGR : reading %s failed", path);
            return false;
        case worldroutemgr_Read::Read:
            break;
    }
    // The counts are the file's word: each is checked against the bytes that are left
    // before anything is added.
    kvkeybytes::Reader in(std::as_bytes(std::span<const char>(bytes)));
    // Clears what earlier blocks have added, so a refused file does not leave half a table behind;
    // the block number in the log shows how far it got.
    const auto refuse = [&](const char* what, std::uint32_t block) {
        LogMessage("@WWORLDROUTEMGR : %s refused: %s (world block %u)", path, what, block);
        Clear();
        return false;
    };
    std::uint32_t worldCount = 0;
    if (!in.U32(&worldCount)) return refuse("no world count", 0);
    // Divides the bytes left instead of multiplying the count, so a huge count cannot overflow and
    // pass. With 20 bytes left, at most 2 worlds are accepted.
    if (worldCount > in.Left() / kWorldRouteWorldHeader) return refuse("more worlds than the file holds", 0);
    for (std::uint32_t block = 0; block < worldCount; ++block) {
        std::int32_t worldId = 0;
        std::uint32_t entityCount = 0;
        if (!in.I32(&worldId) || !in.U32(&entityCount)) return refuse("the world header is cut short", block);
        if (entityCount > in.Left() / kWorldRouteEntityBytes)
            return refuse("more entities than the file holds", block);
        // Creates the entry even for a world without entities. A world id that occurs twice adds
        // to the same entry.
        WORLDROUTEDATA* world = GetWorld(worldId);
        if (world == nullptr) return refuse("out of memory", block);
        world->visited = 0;
        for (std::uint32_t i = 0; i < entityCount; ++i) {
            std::int32_t kind = 0, id = 0;
            float position[3] = {0, 0, 0};
            // These reads need no test of their own, because the check above has made sure that 20
            // bytes are left for each entity.
            in.I32(&kind);
            in.I32(&id);
            for (float& value : position) in.F32(&value);
            // Goes through AddEntity rather than appending, so the order holds even if the file's
            // entities are not sorted, and the exit list is built along the way.
            AddEntity(worldId, position, kind, id);
        }
    }
    // The counts must account for the whole file; leftover bytes mean they do not fit the data,
    // and the table is refused.
    if (in.Left() != 0) return refuse("bytes after the last world", worldCount);
    return true;
}

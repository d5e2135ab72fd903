// The world manager's message entry: queries, terrain and weather control, the
// stored point and the debug level; codes it does not know go to every actor.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/Terrain/terrain.h"
#include "fx/weathermgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "host/vfile.h"

namespace {

// Sent to the actors: the block is a const char* for them to fill in.
constexpr std::uint32_t worldmgr_messages_NameQuery = 1001;
constexpr std::uint32_t worldmgr_messages_InfoQuery = 160;

// The stored-point records 1506 and 1507: {u32 1, three f32}.
constexpr std::int32_t worldmgr_messages_PointRecord = 16;

// Copies because the block may not be aligned for a 32-bit read. The caller must make sure that it
// holds four bytes.
std::uint32_t worldmgr_messages_U32(const void* block) {
    std::uint32_t value = 0;
    std::memcpy(&value, block, 4);
    return value;
}

// Opens a terrain file and the archive inside it; false (and nothing left open) when
// either fails.
bool worldmgr_messages_OpenArchive(const std::string& path, unsigned flags, kvVFile*& file, kvVFile*& archive) {
    file = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, path.c_str(), nullptr, flags);
    // The container is opened through the disk file, so the file must stay open as long as the
    // archive is in use.
    archive = file ? kvVFile_OpenNewSystem(file, VFileKind::Container, nullptr, nullptr, flags | VFileOpen::Directory)
                   : nullptr;
    if (archive) return true;
    kvVFile_Close(file);
    // The caller may pass the world's own members, which must not be left pointing to a closed
    // file.
    file = nullptr;
    return false;
}

void worldmgr_messages_CloseArchive(kvVFile*& file, kvVFile*& archive) {
    // The archive goes first, because it works through the file beneath it.
    kvVFile_Close(archive);
    kvVFile_Close(file);
    archive = nullptr;
    file = nullptr;
}

// The terrain lets go of its archive and the world closes its files.
void worldmgr_messages_ReleaseTerrain(kvTerrain* terrain, kvVFile*& file, kvVFile*& archive) {
    // Null detaches the terrain from its archive. This must come before the close, or the terrain
    // would still hold a closed file.
    kvTerrain_Command(terrain, 39, 0, nullptr);
    worldmgr_messages_CloseArchive(file, archive);
}

}  // namespace

std::int32_t WORLDMGR::ProcessMessage(std::uint32_t code, std::int32_t size, void* block) {
    try {
        switch (code) {
        case 23:
        case 98:
            // The code goes along because two messages share this handler.
            return SaveActors(code, size, block);
        case 24:
        case 99:
            return LoadActors(code, size, block);

        case 1501:
            // The block must have room for a pointer. The caller gets the world's own terrain and
            // not a copy.
            if (!HasTerrain() || !block || size < static_cast<std::int32_t>(sizeof(kvTerrain*))) return 0;
            std::memcpy(block, &terrain, sizeof terrain);
            return 1;

        case 1502: {
            // Writes the edited terrain back: every tile is loaded first, then the
            // tiles, content tree and map go into a new ".tfl" and the map into
            // "Height.dat".
            if (!HasTerrain() || !effectsOn) return 1;
            // Has to run while the old archive is still open: a tile not yet in memory could not
            // be read once that file is replaced.
            kvTerrain_Command(terrain, 40, 0, nullptr);
            // The world's own handle must be closed before the same file name is opened for
            // writing below.
            worldmgr_messages_ReleaseTerrain(terrain, terrainFile, terrainArchive);
            const std::string tfl = worldName + ".tfl";
            kvVFile* file = nullptr;
            kvVFile* archive = nullptr;
            if (!worldmgr_messages_OpenArchive(tfl, VFileOpen::Create, file, archive)) {
                LogMessage("@EWORLDMGR : Terrain %s open for writing failed", tfl.c_str());
                return 0;
            }
            kvTerrain_Command(terrain, 34, 0, archive);
            kvTerrain_Command(terrain, 38, 0, archive);
            kvTerrain_Command(terrain, 35, 0, archive);
            worldmgr_messages_CloseArchive(file, archive);
            // The terrain reads from the new file from here on. For reading, as at the
            // set-up: opened for update the file layer would empty the file just written.
            if (!worldmgr_messages_OpenArchive(tfl, VFileOpen::ReadOnly, terrainFile, terrainArchive)) {
                LogMessage("@EWORLDMGR : Terrain %s reopen failed", tfl.c_str());
                return 0;
            }
            // The same command that detached the terrain now hands it the new archive.
            kvTerrain_Command(terrain, 39, 0, terrainArchive);
            // There is no separator: a world named "maps/a" gives "maps/aHeight.dat".
            const std::string height = worldName + "Height.dat";
            if (!worldmgr_messages_OpenArchive(height, VFileOpen::Create, file, archive)) {
                LogMessage("@EWORLDMGR : Terrain %s open for writing failed", height.c_str());
                return 0;
            }
            kvTerrain_Command(terrain, 35, 8, archive);
            worldmgr_messages_CloseArchive(file, archive);
            return 1;
        }

        case 1503:
            // Only the weather id at the start is read.
            if (!block || size < 2) return 0;
            // Without a weather manager the request is dropped, yet still answered with 1.
            if (WEATHERMGR* weather = data.weather.get()) {
                std::uint16_t id = 0;
                std::memcpy(&id, block, 2);
                weather->RequestWeather(id, 15.0f);
            }
            return 1;

        case 1504:
        case 1505: {
            if (!block || size != static_cast<std::int32_t>(sizeof(WeatherQuery))) return 0;
            // Works on a copy, so the block need not be aligned; the result reaches the caller
            // only through the copy back.
            WeatherQuery query;
            std::memcpy(&query, block, sizeof query);
            WEATHERMGR* weather = data.weather.get();
            if (code == 1504) {
                // Without a weather manager the block is left as it was, although the answer is 1.
                if (weather) {
                    query.result = query.buffer ? weather->WriteState(static_cast<std::uint8_t*>(query.buffer), query.value) : 0;
                    std::memcpy(block, &query, sizeof query);
                }
                return 1;
            }
            if (weather && query.buffer)
                weather->ReadState(static_cast<const std::uint8_t*>(query.buffer), query.value);
            // Reading a state answers 0 whether or not it was applied, so the result says nothing
            // about success.
            return 0;
        }

        case 1506:
            if (!block || size != worldmgr_messages_PointRecord) return 0;
            // The leading number must be 1 for the point to be taken. With another number nothing
            // is stored, but the answer is still 1.
            if (worldmgr_messages_U32(block) == 1) std::memcpy(&storedPoint, static_cast<BYTE*>(block) + 4, 12);
            return 1;

        case 1507:
            if (!block || size != worldmgr_messages_PointRecord) return 0;
            if (worldmgr_messages_U32(block) == 1) std::memcpy(static_cast<BYTE*>(block) + 4, &storedPoint, 12);
            return 1;

        case 6016: {
            if (!block || worldmgr_messages_U32(block) != 1) return 0;
            CONSOLE* console = context ? context->console : nullptr;
            ForEachActor([console](BASEWORLDACTOR* actor) {
                // Starts as null for each actor, so one that does not answer is listed as an
                // unknown type and not under the previous actor's name.
                const char* name = nullptr;
                actor->ProcessMessage(worldmgr_messages_NameQuery, sizeof name, &name);
                if (!console) return;
                const int id = static_cast<int>(actor->GetId());
                if (name)
                    console->Printf("WA: %i: %s", id, name);
                else
                    console->Printf("WA: %i: unknown type ", id);
            });
            return 0;
        }

        case WAMSG_DEBUGLEVEL:
            if (!block || size < 1) return 0;
            // Stored before it is passed on, so an actor that looks at the world's level while
            // handling the message sees the new one.
            data.debugLevel = *static_cast<const BYTE*>(block);
            ForEachActor(
                [size, block](BASEWORLDACTOR* actor) { actor->ProcessMessage(WAMSG_DEBUGLEVEL, size, block); });
            return 0;

        // Builds a linked list with one node for each actor that answers and writes its head into
        // the block. The nodes come from malloc and pass to the caller, who must release them with
        // free.
        case 10004: {
            if (!block || size != static_cast<std::int32_t>(sizeof(ActorInfoNode*))) return 0;
            ActorInfoNode* first = nullptr;
            ActorInfoNode* last = nullptr;
            // One empty node is kept ready. An actor that does not answer leaves it unused, and it
            // serves for the next one.
            auto* spare = static_cast<ActorInfoNode*>(std::malloc(sizeof(ActorInfoNode)));
            if (!spare) {
                // Even on failure the caller finds null in the block and not an old pointer.
                std::memcpy(block, &first, sizeof first);
                return 0;
            }
            bool out = false;
            ForEachActor([&](BASEWORLDACTOR* actor) {
                if (out) return;
                // Cleared for each actor, since one that refused may already have written into the
                // node.
                std::memset(spare, 0, sizeof *spare);
                if (!actor->ProcessMessage(worldmgr_messages_InfoQuery, sizeof(ActorInfoNode), spare)) return;
                // Set after the actor has filled the node, so nothing it wrote there can end up as
                // a link.
                spare->next = nullptr;
                (last ? last->next : first) = spare;
                // If A refuses while B and C answer, the list is B, C in the order they were
                // visited.
                last = spare;
                spare = static_cast<ActorInfoNode*>(std::malloc(sizeof(ActorInfoNode)));
                if (!spare) {
                    // Out of memory: the list so far is what the caller gets.
                    LogMessage("@EWORLDMGR : Actor list cut short, out of memory");
                    // The visit has no early exit, so this flag turns the remaining calls into
                    // no-ops.
                    out = true;
                }
            });
            // Frees the node nobody used. After running out of memory it is null, which free
            // accepts.
            std::free(spare);
            std::memcpy(block, &first, sizeof first);
            return 1;
        }

        case 20006: {
            if (!block || size != static_cast<std::int32_t>(sizeof(NearestActorQuery))) return 0;
            // The actor field works both ways: on entry it names the actor to leave out, usually
            // the one asking, and on return it holds the one found.
            NearestActorQuery query;
            std::memcpy(&query, block, sizeof query);
            if (!query.point) return 0;
            const kvVector3 point = *query.point;
            BASEWORLDACTOR* nearest = nullptr;
            // The limit is exclusive: an actor exactly at this distance is not found.
            float best = query.limit;
            ForEachActor([&](BASEWORLDACTOR* actor) {
                // An actor needs all the bits of the mask, not just one; a mask of 0 accepts every
                // type.
                if (actor == query.actor || (actor->GetTypeMask() & query.typeMask) != query.typeMask) return;
                const kvVector3& at = actor->GetPosition();
                // A sum of axis distances, so the limit must be given in the same measure: an
                // offset of 3, 4, 0 counts as 7 and not as 5.
                const float distance =
                    std::fabs(at.X - point.X) + std::fabs(at.Y - point.Y) + std::fabs(at.Z - point.Z);
                // With equal distances the actor visited first is kept.
                if (distance < best) {
                    best = distance;
                    nearest = actor;
                }
            });
            // Null when nobody was near enough; the answer is 1 all the same, so callers must
            // check the field.
            query.actor = nearest;
            std::memcpy(block, &query, sizeof query);
            return 1;
        }

        case 231:
            // Goes to every actor like an unknown code, but answers 1 where the default answers 0.
            ForEachActor([code, size, block](BASEWORLDACTOR* actor) { actor->ProcessMessage(code, size, block); });
            return 1;

        default:
            // The actors' own results are dropped, so a sender cannot tell from the 0 whether one
            // of them handled the message.
            ForEachActor([code, size, block](BASEWORLDACTOR* actor) { actor->ProcessMessage(code, size, block); });
            return 0;
        }
    } catch (...) {
        // An exception from a handler or an actor ends here and looks like a plain 0 to the
        // sender. Actors visited before it have already had the message.
        LogMessage("@EWORLDMGR : ProcessMessage %u failed", code);
        return 0;
    }
}

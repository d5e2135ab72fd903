// The world list ".\Worlds\worlds.ini" and the developer test that loads every world it
// names and rebuilds the route table from them.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/Actor/keybytes.h"
#include "engine/World/entity.h"
#include "engine/World/world.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "gamebase/worldroutemgr.h"
#include "host/exception.h"
#include "host/logfile.h"
#include "host/parser.h"
#include "kelvara/baseclient.h"
#include "platform/win32/user.h"

namespace {

constexpr std::int32_t baseclient_worldfiles_KeySet = 1;
constexpr std::int32_t baseclient_worldfiles_KeyEnd = 2;
// The parser treats brackets, quotes, spaces and line ends as separators, so the walk expects an
// entry as four tokens in a row: set, the index, the name, the semicolon.
constexpr const char* baseclient_worldfiles_Separators = "\n\r [\"]";

constexpr const char* baseclient_worldfiles_List = ".\\Worlds\\worlds.ini";
constexpr const char* baseclient_worldfiles_Log = "world_routes.log";
constexpr const char* baseclient_worldfiles_Routes = ".\\worlds\\worldroute.dat";
constexpr std::int32_t baseclient_worldfiles_Indexes = 10000;
// This world does not load on its own; it is never tested.
constexpr const char* baseclient_worldfiles_Skipped = "caveout_p1.bsp";

constexpr std::int32_t baseclient_worldfiles_ExitKind = 2;
constexpr std::uint32_t baseclient_worldfiles_RouteQuery = 70;
// Two 32-bit numbers and three floats, 4 + 4 + 12 = 20 bytes, read in that order by
// baseclient_worldfiles_AskActor.
constexpr std::size_t baseclient_worldfiles_RouteAnswerSize = 20;
// Actor numbers are scanned until this many in a row hold no actor.
constexpr int baseclient_worldfiles_EmptyRun = 1000;
// The highest number still fits an unsigned 32-bit id once shifted: 0x1FFFFF << 10 is 0x7FFFFC00.
constexpr std::uint32_t baseclient_worldfiles_LastNumber = 0x1FFFFF;
// Ids 255 to 1021 lie below 1024, the distance between two shifted actor numbers, so the number
// scan never asks for them and they get a loop of their own.
constexpr std::uint32_t baseclient_worldfiles_FirstLocalId = 255;
constexpr std::uint32_t baseclient_worldfiles_LastLocalId = 1021;

struct baseclient_worldfiles_ChainDeleter {
    void operator()(TOKEN* token) const { token->DeleteChain(); }
};

// The name is valid only during the visit, because the walk frees the chain when it returns. A
// visitor that needs the name later copies it.
struct baseclient_worldfiles_Entry {
    std::int32_t index;
    const char* name;  // lives in the token chain
};

// Accepts null, so the walk can test the token after a name even when the list ends there. Keyword
// kinds count up from TokenKind::Keyword: set is Keyword + 1, the semicolon Keyword + 2.
bool baseclient_worldfiles_IsKeyword(const TOKEN* token, std::int32_t id) {
    return token && token->kind == TokenKind::Keyword + id;
}

// Reads the list and hands each entry to visit until it answers true; true then. A
// malformed entry throws EXCEPTION, as does a list that cannot be opened.
template <class Visit>
bool baseclient_worldfiles_Walk(const char* file, Visit&& visit) {
    PARSER parser;
    parser.AddKeyword("set", baseclient_worldfiles_KeySet, 1);
    parser.AddKeyword(";", baseclient_worldfiles_KeyEnd, 1);
    // Owning the chain here frees it on each way out: the end of the list, a visitor that stops
    // early and the exceptions thrown below.
    const std::unique_ptr<TOKEN, baseclient_worldfiles_ChainDeleter> chain(
        parser.ParseFile(file, baseclient_worldfiles_Separators));
    for (const TOKEN* token = chain.get(); token; token = token->next) {
        if (!baseclient_worldfiles_IsKeyword(token, baseclient_worldfiles_KeySet)) continue;
        const TOKEN* index = token->next;
        if (!index || index->kind != TokenKind::Integer) throw EXCEPTION("RSCFILE : Bad token, Index expected");
        const TOKEN* name = index->next;
        if (!name || name->kind != TokenKind::Text) throw EXCEPTION("RSCFILE : Bad token, Name expected");
        const TOKEN* end = name->next;
        if (!baseclient_worldfiles_IsKeyword(end, baseclient_worldfiles_KeyEnd))
            throw EXCEPTION("RSCFILE : Bad token, ; expected");
        if (visit(baseclient_worldfiles_Entry{index->value.integer, name->value.text ? name->value.text : ""}))
            return true;
        // The loop's own step then moves past the semicolon, so the search for the next set starts
        // behind the entry just read.
        token = end;
    }
    return false;
}

// The attribute lets the compiler check the arguments against the format. Text beyond 1023
// characters is cut by vsnprintf, which still ends it with a NUL.
__attribute__((format(printf, 1, 2))) void baseclient_worldfiles_Logf(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    WriteLogFile(baseclient_worldfiles_Log, line);
}

// A change point's record: origin, angles, id, the world it leads to, its value.
struct baseclient_worldfiles_Change {
    float origin[3] = {0, 0, 0};
    std::int32_t targetWorld = 0;
    std::int32_t value = 0;
};

// Reads the fields in their stored order; the angles and the id go into throwaway variables just
// to reach the target world and the value. Returns false for an entity without a type or data, or
// when a read failed, and out may then be partly filled, so the caller must not use it.
bool baseclient_worldfiles_ReadChange(kvEntity* entity, baseclient_worldfiles_Change* out) {
    const kvEntity_Type* type = kvEntity_GetType(entity);
    const auto* data = static_cast<const std::byte*>(kvEntity_GetUserData(entity));
    if (!type || !data || type->DataLength <= 0) return false;
    kvkeybytes::Reader reader(std::span<const std::byte>(data, static_cast<std::size_t>(type->DataLength)));
    float angle = 0;
    std::int32_t id = 0;
    for (float& axis : out->origin) reader.F32(&axis);
    for (int i = 0; i < 3; ++i) reader.F32(&angle);
    reader.I32(&id);
    reader.I32(&out->targetWorld);
    reader.I32(&out->value);
    return reader.ok();
}

void baseclient_worldfiles_AddChanges(kvWorld* world, std::int32_t index, WORLDROUTEMGR& routes) {
    kvEntitySet* set = world ? kvWorld_GetEntitySet(world, "WorldChange") : nullptr;
    if (!set) return;
    for (kvEntity* e = kvEntitySet_GetNextEntity(set, nullptr); e; e = kvEntitySet_GetNextEntity(set, e)) {
        baseclient_worldfiles_Change change;
        if (!baseclient_worldfiles_ReadChange(e, &change)) continue;
        // A target or value of 0 or less gives no exit, and neither does a change that leads back
        // to its own world. In world 5, a record with target 8 and value 1 adds 5 -> 8.
        if (change.targetWorld <= 0 || change.value <= 0 || change.targetWorld == index) continue;
        routes.AddEntity(index, change.origin, baseclient_worldfiles_ExitKind, change.targetWorld);
        baseclient_worldfiles_Logf(" BSP WorldChange found %d -> %d\r\n", index, change.targetWorld);
    }
}

// The terrain's four neighbours, in the entity's order of sides: -z, +x, +z, -x. Each
// exit lies beyond that edge, where a walker crosses into the neighbour.
void baseclient_worldfiles_AddTerrainChanges(kvWorld* world, std::int32_t index, WORLDROUTEMGR& routes) {
    kvEntitySet* set = world ? kvWorld_GetEntitySet(world, "TerrainWorldChange") : nullptr;
    kvEntity* entity = set ? kvEntitySet_GetNextEntity(set, nullptr) : nullptr;
    if (!entity) return;
    const kvEntity_Type* type = kvEntity_GetType(entity);
    const auto* data = static_cast<const std::byte*>(kvEntity_GetUserData(entity));
    if (!type || !data || type->DataLength <= 0) return;
    kvkeybytes::Reader reader(std::span<const std::byte>(data, static_cast<std::size_t>(type->DataLength)));
    std::int32_t sides[4]{};
    for (std::int32_t& target : sides) reader.I32(&target);
    if (!reader.ok()) return;
    // side is the neighbour's place in the entity's array, which differs from the order of the
    // rows below, so position and target must be matched through it. With sides {2, 3, 4, 6} in
    // world 5, the East row takes sides[1] and adds 5 -> 3 at x = 16000.
    struct Exit {
        const char* name;
        int side;
        float x, z;
    };
    static constexpr Exit exits[] = {
        {"North", 0, 0, -16000}, {"South", 2, 0, 16000}, {"East", 1, 16000, 0}, {"West", 3, -16000, 0}};
    for (const Exit& exit : exits) {
        const float position[3] = {exit.x, 0, exit.z};
        routes.AddEntity(index, position, baseclient_worldfiles_ExitKind, sides[exit.side]);
        baseclient_worldfiles_Logf(" BSP TerrainWorldChange (%s) found %d -> %d\r\n", exit.name, index,
                                   sides[exit.side]);
    }
}

// An actor that answers the route query names a route of this world.
void baseclient_worldfiles_AskActor(BASEWORLDACTOR* actor, std::int32_t index, WORLDROUTEMGR& routes) {
    std::array<std::byte, baseclient_worldfiles_RouteAnswerSize> answer{};
    if (!actor->ProcessMessage(baseclient_worldfiles_RouteQuery, static_cast<std::int32_t>(answer.size()),
                               answer.data()))
        return;
    kvkeybytes::Reader reader(answer);
    std::uint32_t kind = 0, target = 0;
    float position[3] = {0, 0, 0};
    reader.U32(&kind);
    reader.U32(&target);
    for (float& axis : position) reader.F32(&axis);
    routes.AddEntity(index, position, static_cast<std::int32_t>(kind), static_cast<std::int32_t>(target));
    baseclient_worldfiles_Logf(" World Route Type %d -> %d at X=%.2f Y=%.2f Z=%.2f\r\n", static_cast<int>(kind),
                               static_cast<int>(target), position[0], position[1], position[2]);
}

// Actor numbers from the first one in the given direction, until a run of empty ones.
void baseclient_worldfiles_ScanNumbers(const WORLDMGR& world, std::int64_t first, int step, std::int32_t index,
                                       WORLDROUTEMGR& routes) {
    // Counts empty numbers in a row, not in total: the scan crosses gaps of up to 999 numbers and
    // stops at 1000. The signed 64-bit number can step to -1 on the way down, which ends the loop;
    // an unsigned one would wrap to a huge value.
    int empty = 0;
    for (std::int64_t number = first; empty < baseclient_worldfiles_EmptyRun && number >= 0 &&
                                      number <= baseclient_worldfiles_LastNumber;
         number += step) {
        // Actor numbers sit above the low ten bits of an id, so number 3 asks for id 3072.
        BASEWORLDACTOR* actor = world.GetActor(static_cast<std::uint32_t>(number) << 10);
        if (!actor) {
            ++empty;
            continue;
        }
        empty = 0;
        baseclient_worldfiles_AskActor(actor, index, routes);
    }
}

// Scans from both ends of the number range, since a long empty stretch in the middle ends a scan
// before it reaches actors at the far end. The low ids are then tried one by one, with no limit on
// gaps.
void baseclient_worldfiles_AddActorRoutes(const WORLDMGR& world, std::int32_t index, WORLDROUTEMGR& routes) {
    baseclient_worldfiles_ScanNumbers(world, 0, 1, index, routes);
    baseclient_worldfiles_ScanNumbers(world, baseclient_worldfiles_LastNumber, -1, index, routes);
    for (std::uint32_t id = baseclient_worldfiles_FirstLocalId; id <= baseclient_worldfiles_LastLocalId; ++id) {
        if (!world.QueryActorInterface(static_cast<std::uint16_t>(id))) continue;
        if (BASEWORLDACTOR* actor = world.GetActor(id)) baseclient_worldfiles_AskActor(actor, index, routes);
    }
}

// Writes the general line first, then the exception's own text if there is one. Null and empty
// text return early, which also keeps strlen(text) - 1 from wrapping below zero.
void baseclient_worldfiles_LogLoadFailure(const char* text) {
    WriteLogFile(baseclient_worldfiles_Log, "World Load Exception! World file corrupt or not found.\r\n");
    if (!text || !*text) return;
    WriteLogFile(baseclient_worldfiles_Log, text);
    if (text[std::strlen(text) - 1] != '\n') WriteLogFile(baseclient_worldfiles_Log, "\r\n");
}

}  // namespace

// Looks up in either direction over the same walk. By index, index is the input and name receives
// the file; otherwise name is the input and index receives the number. The first matching entry
// wins, and a false result leaves both outputs unwritten. A malformed entry ahead of the match
// throws.
bool BASECLIENT::FindWorldFile(const char* file, std::int32_t* index, char* name, std::size_t nameSize,
                               bool byIndex) {
    if (!index) return false;
    if (byIndex) {
        return baseclient_worldfiles_Walk(file, [&](const baseclient_worldfiles_Entry& entry) {
            if (entry.index != *index) return false;
            if (name && nameSize > 0) {
                // One byte is kept for the NUL, so a buffer of 8 receives "cave.bsp" as "cave.bs".
                const std::size_t length = std::min(std::strlen(entry.name), nameSize - 1);
                std::memcpy(name, entry.name, length);
                name[length] = '\0';
            }
            return true;
        });
    }
    if (!name) return false;
    return baseclient_worldfiles_Walk(file, [&](const baseclient_worldfiles_Entry& entry) {
        // Takes the entry from its last backslash on, backslash included, and looks for that part
        // inside name, with case significant. An entry "old\a.bsp" matches ".\Worlds\a.bsp" but
        // not ".\Worlds\ba.bsp", where "\a.bsp" does not occur.
        const char* last = std::strrchr(entry.name, '\\');
        if (!std::strstr(name, last ? last : entry.name)) return false;
        *index = entry.index;
        return true;
    });
}

void BASECLIENT::TestWorldFiles(HOSTCONTEXT* context, bool throwAtEnd) {
    WORLDROUTEMGRDEF routes;
    routes.Initialize();

    // The first entry of each index counts, as a lookup by index finds it.
    std::vector<std::string> files(baseclient_worldfiles_Indexes);
    std::vector<bool> listed(baseclient_worldfiles_Indexes, false);
    // This walk is outside the try block below, so a broken list ends the test with an exception
    // before a world is loaded or the route file is written.
    baseclient_worldfiles_Walk(baseclient_worldfiles_List, [&](const baseclient_worldfiles_Entry& entry) {
        if (entry.index >= 0 && entry.index < baseclient_worldfiles_Indexes && !listed[entry.index]) {
            listed[entry.index] = true;
            files[entry.index] = entry.name;
        }
        return false;
    });

    // The worlds are loaded on a copy of the context, so the caller's world and the
    // resource managers bound to it stay as they are; only entities and actors count.
    HOSTCONTEXT probe = context ? *context : HOSTCONTEXT{};
    probe.worldManager = nullptr;
    probe.effectsOn = 0;
    probe.cameraActor = nullptr;
    probe.controlledActor = nullptr;

    for (std::int32_t index = 0; index < baseclient_worldfiles_Indexes; ++index) {
        if (!listed[index]) continue;
        const char* file = files[index].c_str();
        baseclient_worldfiles_Logf("[%d / %d] - Testing World File.... %s \r\n", index, baseclient_worldfiles_Indexes,
                                   file);
        if (std::strstr(file, baseclient_worldfiles_Skipped)) continue;
        try {
            // The world lives for this block alone and is gone before the next one loads. A
            // failure is logged and the loop goes on; routes added before the failure stay in the
            // table.
            WORLDMGR world(&probe, file);
            baseclient_worldfiles_AddChanges(world.GetEngineWorld(), index, routes);
            if (world.HasTerrain()) baseclient_worldfiles_AddTerrainChanges(world.GetEngineWorld(), index, routes);
            baseclient_worldfiles_AddActorRoutes(world, index, routes);
        } catch (const EXCEPTION& e) {
            baseclient_worldfiles_LogLoadFailure(e.GetText());
        } catch (const std::exception& e) {
            baseclient_worldfiles_LogLoadFailure(e.what());
        } catch (...) {
            baseclient_worldfiles_LogLoadFailure(nullptr);
        }
    }

    routes.Save(baseclient_worldfiles_Routes);
    MessageBoxA(nullptr, "worlds.ini tested, check world_routes.log for errors", "Worlds Test", MB_OK);
    if (throwAtEnd) throw EXCEPTION("worlds.ini checked");
}

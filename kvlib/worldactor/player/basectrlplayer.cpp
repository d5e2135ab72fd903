/*
 * Builds and tears down the local player, announces it to the host as an input receiver, keeps its
 * entry in the world's actor table and finds it a place to start. The table entry is remembered by
 * world and id, so that removal still works after the id has changed and leaves a replaced world
 * alone. TakeStartPosition picks a spawn or start point; CheckStartPosition tests where the player
 * stands and moves it when blocked. Both place it through SetStartPlace, and the box test and the
 * line trace share one filter that decides what blocks.
 */
#include "worldactor/player/basectrlplayer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "engine/Engine/genmgr.h"
#include "engine/World/collision.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "worldactor/actors/itempointer.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/tppcamera.h"
#include "worldactor/shot/resistanceinfo.h"

namespace {

constexpr std::int32_t basectrlplayer_StartBoxFlags = Collision_TestModels | Collision_TestActors;
// A hit with none of these content bits and no actor still counts as open, which is all the search
// in CheckStartPosition asks for.
constexpr std::uint32_t basectrlplayer_SolidContents = 0x43;
constexpr std::uint32_t basectrlplayer_GroundMask = 67;
constexpr std::uint32_t basectrlplayer_BlockQuery = 68;  // one byte in, non-zero: the actor blocks
constexpr int basectrlplayer_SearchSteps = 20;
constexpr float basectrlplayer_FallbackDrop = 8000.0f;
constexpr float basectrlplayer_TerrainRise = 3.0f;
constexpr float basectrlplayer_TerrainDrop = 10000.0f;

// Geometry always blocks a start position; an actor only when it says so (never the
// player itself).
std::int32_t basectrlplayer_StartFilter(kvWorld_Model* model, kvActor* actor, void* self) {
    // The model is tested first, so geometry blocks without the actor being looked at. The
    // comparison with self holds because the callers pass the BASEWORLDACTOR sub-object; another
    // base's address could differ.
    if (model) return 1;
    BASEWORLDACTOR* owner = MOVINGOBJECT::OwnerOf(nullptr, actor);
    if (!owner || owner == self) return 0;
    // Preset to blocking: an actor whose handler leaves the byte alone counts as an obstacle.
    BYTE blocks = 1;
    owner->ProcessMessage(basectrlplayer_BlockQuery, sizeof blocks, &blocks);
    return blocks != 0 ? 1 : 0;
}

// The offset of search step k: +k up to 10, then -(k - 10).
float basectrlplayer_SearchOffset(int k) { return static_cast<float>(k <= 10 ? k : -(k - 10)); }

}  // namespace

BASECTRLPLAYER::BASECTRLPLAYER(HOSTCONTEXT* context) : PLAYERBASE(context) {
    camera = std::make_unique<TPPCAMERA>(context);
    SetTypeMask(TypeMask);
    if (context && context->engineManager) fovFirstPerson = fovNormal = context->engineManager->GetFov();
    SetAppState(std::make_unique<PLAYERAPPMGR>());
    tuning = std::make_unique<CTRLTUNING>();
    // Needs the tuning record created just above, since a null name applies every control setting
    // to it.
    OnConsoleVariable(nullptr);

    SetPosition(kvVector3{0, 0, 0});
    SetVelocity(kvVector3{0, 0, 0});
    resistanceRecord = std::make_unique<RESISTANCEINFO>(context, static_cast<BYTE>(ResistanceKind));
    // The player actor gets a plain pointer; the record stays owned here, and the destructor
    // withdraws it.
    SetResistances(resistanceRecord.get());
    SetView(0.0f, 90.0f);

    CreateCharSystem(this);
    RegisterInput();
}

// The members are still alive in this body: resistanceRecord is freed after it, and the virtual
// base BASEPLAYER is destroyed later still.
BASECTRLPLAYER::~BASECTRLPLAYER() {
    UnregisterInput();
    // Never left behind in a table that would delete it again.
    Unlist();
    // The player actor outlives this part; it must not keep what goes with it.
    SetResistances(nullptr);
}

void BASECTRLPLAYER::RegisterInput() {
    if (inputRegistered || !context || !context->host) return;
    // Converted first, because the host gets the address of an INPUTOBJECT pointer and that
    // sub-object need not lie at the start of this one. Removal sends the same pointer value.
    INPUTOBJECT* input = this;
    context->host->Receive(HostMessage::AddInputReceiver, sizeof input, &input);
    inputRegistered = true;
}

void BASECTRLPLAYER::UnregisterInput() {
    if (!inputRegistered) return;
    inputRegistered = false;
    if (!context || !context->host) return;
    INPUTOBJECT* input = this;
    context->host->Receive(HostMessage::RemoveInputReceiver, sizeof input, &input);
}

// Answers true in every case, also without a world or when the id is taken. Only a successful
// entry sets listedIn, so a refused player can try again on the next call.
bool BASECTRLPLAYER::AddToWorld() {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    if (!world || listedIn == world) return true;
    Unlist();
    if (!world->AddActor(this)) {
        LogMessage("@WBASECTRLPLAYER : the id %u is taken in this world", GetId());
        return true;
    }
    listedIn = world;
    listedId = GetId();
    return true;
}

bool BASECTRLPLAYER::RemoveFromWorld() {
    Unlist();
    return true;
}

void BASECTRLPLAYER::Unlist() {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    // A remembered world that is no longer the context's is not dereferenced; only the record of
    // it is dropped at the end.
    if (listedIn && listedIn == world) {
        // The table files the player under the id it entered with, which may have changed
        // since (the session's sync gives it the connection id).
        const std::uint32_t current = GetId();
        // The old id is put back just for the removal. The lookup makes sure that another actor
        // now filed under that id is not removed in its place.
        SetId(listedId);
        if (world->GetActor(listedId) == this) world->RemoveActor(this);
        SetId(current);
    } else if (!listedIn && world && world->GetActor(GetId()) == this) {
        world->RemoveActor(this);  // listed by its owner
    }
    listedIn = nullptr;
}

bool BASECTRLPLAYER::MakeCurrent() {
    if (context) context->controlledActor = this;
    return true;
}

bool BASECTRLPLAYER::IsCurrent() const {
    return context && context->controlledActor == static_cast<const BASEWORLDACTOR*>(this);
}

bool BASECTRLPLAYER::PreFrame(float, float) { return true; }

void* BASECTRLPLAYER::QueryInterface(std::uint32_t kind) {
    switch (kind) {
    case WAINTERFACE_COMPONENT:
    case WAINTERFACE_OBJECT:
    case WAINTERFACE_ACTOR:
    case WAINTERFACE_CHARACTER:
        return BASEPLAYER::QueryInterface(kind);
    case WAINTERFACE_CTRLACTOR:
        // The cast picks the sub-object before the type is lost in void*; the receiver must cast
        // back to exactly that type.
        return static_cast<CTRLACTOR*>(this);
    case WAINTERFACE_INPUTOBJECT:
        return static_cast<INPUTOBJECT*>(this);
    default:
        return nullptr;
    }
}

std::string BASECTRLPLAYER::ObjectLogName(const char* playerName) {
    // The name comes from the server and names a file: nothing in it may reach a path.
    std::string kept;
    for (const char* c = playerName ? playerName : ""; *c; ++c) {
        // isalnum is undefined for negative values, which a plain char above 127 can have.
        const auto u = static_cast<unsigned char>(*c);
        if (std::isalnum(u) || u == ' ' || u == '-' || u == '_') kept.push_back(*c);
    }
    // "../" keeps nothing and "a/b.1" keeps "ab1"; a name of blanks alone also falls back to the
    // default.
    const bool blank = kept.find_first_not_of(' ') == std::string::npos;
    return blank ? std::string(DefaultLogName) : kept;
}

void BASECTRLPLAYER::SetStartPlace(const kvVector3& where) {
    SetPosition(where);
    SetLastValidPosition(where);
}

// Marks the present position, view and control bits as already sent, so that later comparisons
// start from here. Roll is stored as 0.
void BASECTRLPLAYER::CopyShadowState() {
    SnapSnapshots();
    lastSentPosition = position;
    lastSentAngles = kvVector3{GetPitch(), GetYaw(), 0.0f};
    lastSentInput = GetControlBits();
}

// Gives two answers: the result is true only when nothing was hit, while open also accepts a hit
// without solid contents or an actor. Without an engine world both are true.
bool BASECTRLPLAYER::StartBoxFree(const kvVector3& at, bool* open) {
    kvWorld* world = GetEngineWorld();
    kvContentsInfo info{};
    kvVector3 minimum = boxMin, maximum = boxMax;
    const bool found = world && kvWorld_GetContents(world, &at, &minimum, &maximum, basectrlplayer_StartBoxFlags, 0,
                                                     &basectrlplayer_StartFilter,
                                                     static_cast<BASEWORLDACTOR*>(this), &info);
    if (open) *open = !found || ((info.Contents & basectrlplayer_SolidContents) == 0 && !info.Actor);
    return !found;
}

bool BASECTRLPLAYER::DropOnto(float rise, float drop, std::uint32_t mask, std::int32_t flags) {
    kvWorld* world = GetEngineWorld();
    if (!world) return false;
    const kvVector3 from{position.X, position.Y + rise, position.Z};
    // The drop counts from the raised point: at height 50, rise 3 and drop 10000 trace from 53
    // down to -9947.
    const kvVector3 to{position.X, from.Y - drop, position.Z};
    kvCollisionInfo hit{};
    if (!kvWorld_Collision(world, nullptr, nullptr, &from, &to, mask, flags, 0, &basectrlplayer_StartFilter,
                           static_cast<BASEWORLDACTOR*>(this), &hit))
        return false;
    SetStartPlace(hit.Impact);
    return true;
}

// Tries one unit up, then four, then a grid around the first, and last a random start position.
// The player is moved at each stage, so the position is already changed if the exception is
// thrown.
float BASECTRLPLAYER::CheckStartPosition() {
    if (GetDebugLevel() > 2) LogMessage("Start Pos checked");
    kvVector3 at{position.X, position.Y + 1.0f, position.Z};
    SetStartPlace(at);
    bool open = false;
    bool placed = StartBoxFree(at);
    if (!placed) {
        const kvVector3 higher{at.X, at.Y + 3.0f, at.Z};
        if (StartBoxFree(higher, &open)) {
            SetStartPlace(higher);
            placed = true;
        } else {
            placed = open;  // stays one unit up
        }
    }
    // Height varies fastest: each column is tried at 0 to +10, then -1 to -10, before Z and then X
    // move on. With 21 offsets per axis, a fully blocked place costs up to 9261 box tests; placed
    // ends all three loops.
    for (int a = 0; !placed && a <= basectrlplayer_SearchSteps; ++a)
        for (int c = 0; !placed && c <= basectrlplayer_SearchSteps; ++c)
            for (int b = 0; !placed && b <= basectrlplayer_SearchSteps; ++b) {
                const kvVector3 candidate{at.X + basectrlplayer_SearchOffset(a), at.Y + basectrlplayer_SearchOffset(b),
                                          at.Z + basectrlplayer_SearchOffset(c)};
                StartBoxFree(candidate, &open);
                if (!open) continue;
                SetStartPlace(candidate);
                placed = true;
            }
    if (!placed) {
        if (GetDebugLevel() > 0) LogMessage("CTRLPLAYER : Position reset to startpos 0");
        WORLDMGR* world = context ? context->worldManager : nullptr;
        // At least 1, so that the remainder below never divides by zero; a world without start
        // positions is then caught by the null check.
        const int count = world ? std::max<int>(world->GetStartPosCount(), 1) : 1;
        const kvVector3* start = world ? world->GetStartPos(std::rand() % count) : nullptr;
        if (!start) throw EXCEPTION("CTRLPLAYER : No Startpos found");
        SetStartPlace(*start);
        // The result is ignored: when the trace finds no ground the player stays at the start
        // position itself. Actors are not tested here.
        DropOnto(0.0f, basectrlplayer_FallbackDrop, basectrlplayer_GroundMask, Collision_TestModels);
    }
    // Runs however the place was found, so on terrain the player ends on the first thing hit from
    // 3 units above it, or stays put when nothing is hit.
    if (context && context->worldManager && context->worldManager->HasTerrain())
        DropOnto(basectrlplayer_TerrainRise, basectrlplayer_TerrainDrop, basectrlplayer_GroundMask,
                 basectrlplayer_StartBoxFlags);
    return position.Y;
}

// A group without spawn points falls through to the start positions. On false the player has not
// been moved, and nothing is thrown.
bool BASECTRLPLAYER::TakeStartPosition(int group) {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    if (!world) return false;
    // Any spawn point of the group, raised off the floor.
    if (group >= 0) {
        const int spawns = world->GetSpawnPointCount(group);
        // The count is checked before the remainder is taken, as an empty group would divide by
        // zero.
        const kvVector3* spawn = spawns > 0 ? world->GetSpawnPoint(std::rand() % spawns, group) : nullptr;
        if (spawn) {
            SetStartPlace(kvVector3{spawn->X, spawn->Y + SpawnRaise, spawn->Z});
            return true;
        }
    }
    const int count = world->GetStartPosCount();
    const kvVector3* start = count > 0 ? world->GetStartPos(std::rand() % count) : nullptr;
    if (!start) return false;
    SetStartPlace(*start);
    return true;
}

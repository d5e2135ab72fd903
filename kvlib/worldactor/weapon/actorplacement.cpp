/*
 * Two held tools share this code: one puts static actors into the world, the other takes them out
 * again. In UpdateGfx each tool traces the view ray and keeps a candidate, a spot or a target id,
 * while a pending flag tells the next Update to act on it. A client's Update packs the candidate
 * into a request; the server reads it in HandleMessage, checks it in TakeRequest and sets its own
 * flag, and its next Update spawns or removes the actor. A world that is neither server nor client
 * runs the same check on itself and acts within the same Update. The record readers and writers
 * fix the byte layouts both sides must agree on.
 */
#include "worldactor/weapon/actorplacement.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "definitions/worlddefs.h"
#include "engine/Actor/actor.h"
#include "engine/Engine/angles.h"
#include "engine/World/collision.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/actorobject.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/hostcontext.h"
#include "kelvara/baseclient.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/itemproperty.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/weapon/pointweapon.h"

namespace {

constexpr float actorplacement_DegToRad = 3.1415927f / 180.0f;
constexpr std::uint32_t actorplacement_PlacedType = 48;
constexpr std::uint32_t actorplacement_SpawnNetworked = 1;
// An item row stands for a placeable model when its Value1 equals this id; its Value2 is then
// compared with the model id.
constexpr std::uint16_t actorplacement_ToolWeaponId = 159;
// Walls and world models block the authority's line of sight; actors do not.
constexpr std::int32_t actorplacement_SightCollide = 3;
// Serves twice in WithinReach: as the distance up to which no line is traced, and as the length
// cut off the end of the line that is traced.
constexpr float actorplacement_SightShort = 2.0f;
constexpr BYTE actorplacement_AimingClass = 0;

// Copies sizeof(T) bytes, so the type of the field passed in decides how much of the record is
// filled. The offset need not be aligned, there is no bounds check, and the bytes are in the
// machine's own order.
template <class T>
void actorplacement_Put(std::byte* bytes, std::size_t at, const T& value) {
    std::memcpy(bytes + at, &value, sizeof value);
}
// The counterpart of actorplacement_Put. Callers must have checked the size of the buffer first,
// and T must be a type that can be copied bytewise.
template <class T>
T actorplacement_Get(const std::byte* bytes, std::size_t at) {
    T value{};
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

// A float from another block as an integer, truncated; 0 for what has no integer.
std::int32_t actorplacement_Truncate(float value) {
    // Converting a float outside the integer range is undefined in C++, so the range is tested
    // first. 2147483520 is the largest float below 2^31. For example 2.9 gives 2, -2.9 gives -2,
    // and 3e9 or NaN gives 0.
    if (!std::isfinite(value) || std::fabs(value) >= 2147483520.0f) return 0;
    return static_cast<std::int32_t>(value);
}

bool actorplacement_Finite(const kvVector3& v) {
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

// The fallback covers only a row that does not exist. A row whose value cannot be converted gives
// 0, which WithinLimit, for one, reads as no limit.
std::int32_t actorplacement_SettingInt(std::int32_t index, std::int32_t missing) {
    const Def::GameplaySetting* row = FindGameplaySettingDef(index);
    return row ? actorplacement_Truncate(Def::GetGameplaySettingValue(*row)) : missing;
}

// Whether the engine actor's user data is one of the world's actors: the pointer is only
// followed once the world's table holds it.
BASEWORLDACTOR* actorplacement_WorldActorOf(const WORLDMGR* world, const kvActor* body) {
    if (!world || !body) return nullptr;
    void* data = kvActor_GetUserData(body);
    if (!data) return nullptr;
    // The data is only compared as an address here. The walk has no early exit, so the cost is one
    // pass over the whole actor table per call.
    BASEWORLDACTOR* found = nullptr;
    world->ForEachActor([&](BASEWORLDACTOR* actor) {
        if (static_cast<void*>(actor) == data) found = actor;
    });
    return found;
}

// The aim ray passes through the tool's own preview.
std::int32_t actorplacement_SkipPreview(kvWorld_Model*, kvActor* actor, void* context) {
    const auto* preview = static_cast<const ACTOROBJECT*>(context);
    // 0 lets the ray go on through the actor, 1 lets it count as a hit. Without a preview nothing
    // is skipped.
    return actor && preview && preview->OwnsEngineActor(actor) ? 0 : 1;
}

}  // namespace

// ---- lookups

const Def::WorldModel* FindWorldModelDef(std::int32_t id) {
    // Null means either no database or no such row; the callers treat both as an unknown world
    // model.
    return Def::HasDatabase() ? Def::GetWorldModels().Find(id) : nullptr;
}

// Scans the item table in order, so the first row wins if several name the same model. Null is a
// normal answer: the model then has no item to give back.
const Def::Item* FindPlacedItemDef(std::int32_t modelId) {
    if (!Def::HasDatabase()) return nullptr;
    for (const Def::Item& row : Def::GetItems())
        if (row.Value1 == actorplacement_ToolWeaponId && row.Value2 == modelId) return &row;
    return nullptr;
}

// ---- records

PLACEMENTREQUEST PLACEMENTREQUEST::From(const kvVector3& position, const kvVector3& angles) {
    // The packed form is coarser than the input: 16 bits for each axis and for yaw, one byte for
    // pitch, and no room for roll. Position() and Angles() therefore return nearby values, not the
    // exact ones.
    PLACEMENTREQUEST request;
    PackPosition16(&position, &request.x, &request.y, &request.z);
    PackAngles(&angles, &request.pitch, &request.yaw);
    return request;
}

kvVector3 PLACEMENTREQUEST::Position() const {
    kvVector3 position;
    UnpackPosition16(x, y, z, &position);
    return position;
}

kvVector3 PLACEMENTREQUEST::Angles() const {
    kvVector3 angles;
    UnpackAngles(pitch, yaw, &angles);
    return angles;
}

// Layout: x, y and z at 0, 2 and 4, yaw at 6, pitch in the single byte at 8. Yaw comes before
// pitch here, while the packing helpers take pitch first.
std::array<std::byte, PLACEMENTREQUEST::Size> WritePlacementRequest(const PLACEMENTREQUEST& request) {
    std::array<std::byte, PLACEMENTREQUEST::Size> bytes{};
    actorplacement_Put(bytes.data(), 0, request.x);
    actorplacement_Put(bytes.data(), 2, request.y);
    actorplacement_Put(bytes.data(), 4, request.z);
    actorplacement_Put(bytes.data(), 6, request.yaw);
    actorplacement_Put(bytes.data(), 8, request.pitch);
    return bytes;
}

// The size must match exactly, and out is written only on success. Every bit pattern of the right
// size is accepted; whether the spot is allowed is decided later by TakeRequest.
bool ReadPlacementRequest(std::span<const std::byte> bytes, PLACEMENTREQUEST* out) {
    if (!out || bytes.size() != PLACEMENTREQUEST::Size) return false;
    PLACEMENTREQUEST request;
    request.x = actorplacement_Get<std::uint16_t>(bytes.data(), 0);
    request.y = actorplacement_Get<std::uint16_t>(bytes.data(), 2);
    request.z = actorplacement_Get<std::uint16_t>(bytes.data(), 4);
    request.yaw = actorplacement_Get<std::uint16_t>(bytes.data(), 6);
    request.pitch = actorplacement_Get<BYTE>(bytes.data(), 8);
    *out = request;
    return true;
}

std::array<std::byte, RemovalRequestSize> WriteRemovalRequest(std::int32_t targetId) {
    std::array<std::byte, RemovalRequestSize> bytes{};
    actorplacement_Put(bytes.data(), 0, targetId);
    return bytes;
}

// Checks the size only. The id may be zero, negative or stale, and it is looked up among the
// world's actors before use.
bool ReadRemovalRequest(std::span<const std::byte> bytes, std::int32_t* targetId) {
    if (!targetId || bytes.size() != RemovalRequestSize) return false;
    *targetId = actorplacement_Get<std::int32_t>(bytes.data(), 0);
    return true;
}

// Position takes bytes 0 to 11, angles 12 to 23, scale 24 to 27, the marker 28 to 31, the model id
// 32 to 35 and the world model id starts at 40. Bytes 36 to 39 belong to no field: they go out as
// zero and the reader skips them.
std::array<std::byte, PLACEDACTORRECORD::Size> WritePlacedActorRecord(const PLACEDACTORRECORD& record) {
    std::array<std::byte, PLACEDACTORRECORD::Size> bytes{};
    actorplacement_Put(bytes.data(), 0, record.position);
    actorplacement_Put(bytes.data(), 12, record.angles);
    actorplacement_Put(bytes.data(), 24, record.scale);
    actorplacement_Put(bytes.data(), 28, PLACEDACTORRECORD::Marker);
    actorplacement_Put(bytes.data(), 32, record.modelId);
    actorplacement_Put(bytes.data(), 40, record.worldModelId);
    return bytes;
}

bool ReadPlacedActorRecord(std::span<const std::byte> bytes, PLACEDACTORRECORD* out) {
    if (!out || bytes.size() != PLACEDACTORRECORD::Size) return false;
    // The marker tells this record from other data of the same length, so it is tested before any
    // field is read.
    if (actorplacement_Get<std::int32_t>(bytes.data(), 28) != PLACEDACTORRECORD::Marker) return false;
    PLACEDACTORRECORD record;
    record.position = actorplacement_Get<kvVector3>(bytes.data(), 0);
    record.angles = actorplacement_Get<kvVector3>(bytes.data(), 12);
    record.scale = actorplacement_Get<float>(bytes.data(), 24);
    record.modelId = actorplacement_Get<std::int32_t>(bytes.data(), 32);
    record.worldModelId = actorplacement_Get<std::uint16_t>(bytes.data(), 40);
    // A position or scale that is not a number would poison the world grid and the model.
    if (!actorplacement_Finite(record.position) || !actorplacement_Finite(record.angles) ||
        !std::isfinite(record.scale))
        return false;
    *out = record;
    return true;
}

// ---- the static actors

bool AskStaticActorInfo(BASEWORLDACTOR* actor, STATICACTORINFO* out) {
    // An actor counts as static only if it handles the query and also sets valid in the block. On
    // failure out keeps its old contents.
    if (!actor || !out) return false;
    STATICACTORINFO info;
    if (!actor->ProcessMessage(StaticActorQuery::Code, StaticActorQuery::InfoSize, &info) || !info.valid)
        return false;
    // Unusable angles do not disqualify the actor; they are replaced by zero, so callers can hand
    // them straight to the preview.
    if (!actorplacement_Finite(info.angles)) info.angles = {0, 0, 0};
    *out = info;
    return true;
}

std::int32_t CountWorldModelActors(const WORLDMGR* world, std::int32_t type) {
    if (!world) return 0;
    std::int32_t count = 0;
    world->ForEachActor([&](BASEWORLDACTOR* actor) {
        STATICACTORINFO info;
        if (!AskStaticActorInfo(actor, &info)) return;
        // The actor reports only a world model id, and the type comes from that id's row. Actors
        // whose id has no row are not counted.
        const Def::WorldModel* row = FindWorldModelDef(info.worldModelId);
        if (row && static_cast<std::int32_t>(row->Type) == type) ++count;
    });
    return count;
}

// Answers the two questions that AskHost sends, for a caller that has only the world at hand.
// Sizes must match exactly because the blocks are read and written in place; false means the
// question was not understood.
bool AnswerOwnWorldQuery(const WORLDMGR* world, std::uint32_t id, std::uint32_t size, void* data) {
    if (!data) return false;
    if (id == PlacementMessage::HostModelCount) {
        if (size != sizeof(PLACEMENTMODELCOUNT)) return false;
        auto* count = static_cast<PLACEMENTMODELCOUNT*>(data);
        // The type field is the input and the count field the output of the same block. A null
        // world counts as 0 and still gets an answer.
        count->count = CountWorldModelActors(world, count->type);
        return true;
    }
    if (id != PlacementMessage::HostWorldQuery || size != sizeof(PLACEMENTWORLDQUERY)) return false;
    PLACEMENTWORLDQUERY query;
    std::memcpy(&query, data, sizeof query);
    // Only the permission question is answered. The group question that SecondRule asks gets false
    // here, and its block stays as it was.
    if (query.kind != PlacementMessage::QueryPermission) return false;
    if (!query.block || query.size != static_cast<std::int32_t>(sizeof(PLACEMENTPERMISSION))) return false;
    // The query was copied, but its block pointer still leads to the asker's own memory, so the
    // asker sees this bit. Bit 0 is the one AskWorldPermission tests; the other bits are kept.
    static_cast<PLACEMENTPERMISSION*>(query.block)->answer |= 1;
    return true;
}

// ---- PLACEMENTTOOL

PLACEMENTTOOL::PLACEMENTTOOL(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner)
    : SINGLEOBJECTWEAPON(typeId, context, owner) {}

bool PLACEMENTTOOL::IsServer() const { return context && context->isServer; }

// Both flags must be clear. A null context is neither server nor offline, so Update then takes the
// path that sends a request.
bool PLACEMENTTOOL::IsOffline() const { return context && !context->isServer && !context->isClient; }

// The context's owner must really be a BASECLIENT. The cast goes through that type so that the
// pointer is adjusted to its LOCALRECEIVER part. A negative size is refused because it would turn
// into a huge unsigned one.
bool PLACEMENTTOOL::AskHost(std::uint32_t id, std::int32_t size, void* data) {
    if (!context || !context->owner || size < 0) return false;
    auto* client = static_cast<BASECLIENT*>(context->owner);
    return static_cast<LOCALRECEIVER*>(client)->Receive(id, static_cast<std::uint32_t>(size), data);
}

// Sends a text number in the second word of the block, with the first word zero. Without an owner
// actor the text is dropped.
void PLACEMENTTOOL::TellOwner(std::int32_t text) {
    if (!ownerActor) return;
    std::int32_t block[2] = {0, text};
    ownerActor->ProcessMessage(PlacementMessage::InfoText, sizeof block, block);
}

// The result says whether the check may go on, not whether an id was given: offline, an owner that
// does not answer still yields true with id 0. On a server or client a missing answer ends the
// request.
bool PLACEMENTTOOL::AskCharacterId(std::int32_t* id) {
    std::int32_t answer = 0;
    if (!ownerActor || !ownerActor->ProcessMessage(PlacementMessage::CharacterId, sizeof answer, &answer)) {
        // A world of its own has one player, whose character needs no id to be asked for.
        *id = 0;
        return ownerActor && IsOffline();
    }
    *id = answer;
    return true;
}

BYTE PLACEMENTTOOL::AskRecordLevel() {
    std::byte block[PlacementMessage::RecordLevelSize] = {};
    if (!ownerActor || !ownerActor->ProcessMessage(PlacementMessage::RecordLevel, sizeof block, block)) return 0;
    // The answer holds a pointer to level bytes at 0 and their count at 8, right behind an
    // eight-byte pointer. Only the first byte is used, and a null pointer or a count of zero gives
    // level 0.
    const auto* record = actorplacement_Get<const BYTE*>(block, 0);
    const auto count = actorplacement_Get<std::uint16_t>(block, 8);
    return record && count > 0 ? record[0] : 0;
}

// Takes two integers at offsets 20 and 24 out of the player record. Without an answer both are 0,
// and the callers here go on with those zeros instead of testing the result.
bool PLACEMENTTOOL::AskPlayerValues(std::int32_t* at20, std::int32_t* at24) {
    std::byte block[PlacementMessage::PlayerRecordSize] = {};
    const bool answered =
        ownerActor && ownerActor->ProcessMessage(PlacementMessage::PlayerRecord, sizeof block, block) != 0;
    *at20 = answered ? actorplacement_Get<std::int32_t>(block, 20) : 0;
    *at24 = answered ? actorplacement_Get<std::int32_t>(block, 24) : 0;
    return answered;
}

bool PLACEMENTTOOL::AskWorldPermission(std::int32_t characterId, std::int32_t playerValue) {
    PLACEMENTPERMISSION permission;
    permission.characterId = characterId;
    permission.playerValue = playerValue;
    PLACEMENTWORLDQUERY query;
    query.kind = PlacementMessage::QueryPermission;
    // The receiver gets a pointer to a local block, so it must answer before AskHost returns. The
    // verdict is read from bit 0 of that block, not from AskHost's result.
    query.block = &permission;
    query.size = sizeof permission;
    AskHost(PlacementMessage::HostWorldQuery, sizeof query, &query);
    return (permission.answer & 1) != 0;
}

// The whole rights check of the removal tool. The placement tool asks for the same bit but also
// accepts a record level or SecondRule in its place.
bool PLACEMENTTOOL::OwnerMayChangeWorld() {
    std::int32_t characterId = 0;
    if (!AskCharacterId(&characterId)) return false;
    std::int32_t at20 = 0, at24 = 0;
    AskPlayerValues(&at20, &at24);
    return AskWorldPermission(characterId, at20);
}

// True when the point is no farther from the owner's eye than Reach plus a slack and no wall hides
// it. The actor's position stands in for the eye when there is no view transform.
bool PLACEMENTTOOL::WithinReach(const kvVector3& point) {
    if (!actorplacement_Finite(point)) return false;
    kvVector3 eye;
    kvTransform view;
    if (GetOwnerViewTransform(&view, false))
        eye = view.Translation;
    else if (ownerActor)
        eye = ownerActor->GetPosition();
    else
        return false;
    const float distance = kvVector3_DistanceBetween(&eye, &point);
    // Written as a negated comparison so that a distance that is not a number fails as well.
    if (!(distance <= Reach + ReachSlack)) return false;
    kvWorld* world = context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
    // At 2 units or less there is no line left to trace, so only the existence of a world counts.
    // This also keeps the division below away from zero.
    if (!world || distance <= actorplacement_SightShort) return world != nullptr;
    // The line stops just short of the point: a spot one unit off a floor is not hidden
    // by that floor.
    const float keep = (distance - actorplacement_SightShort) / distance;
    // At a distance of 100, keep is 0.98, so the traced line ends 2 units before the point on the
    // eye's side.
    const kvVector3 end{eye.X + (point.X - eye.X) * keep, eye.Y + (point.Y - eye.Y) * keep,
                        eye.Z + (point.Z - eye.Z) * keep};
    kvCollisionInfo hit{};
    return !kvWorld_Collision(world, nullptr, nullptr, &eye, &end, RayContents, actorplacement_SightCollide, 0,
                              nullptr, nullptr, &hit);
}

// The end point is written in every case, even when the result is false, because the placement
// tool lets its preview float there. The hit is meaningful only when the result is true.
bool PLACEMENTTOOL::Aim(const kvVector3& viewPosition, const kvVector3& viewAngles, kvVector3* end,
                        kvCollisionInfo* hit) {
    kvVector3 way;
    AnglesToDirection(viewAngles.X, viewAngles.Y, &way);
    *end = {viewPosition.X + way.X * RayLength, viewPosition.Y + way.Y * RayLength,
            viewPosition.Z + way.Z * RayLength};
    kvWorld* world = context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
    if (!world || !actorplacement_Finite(viewPosition) || !actorplacement_Finite(*end)) return false;
    return kvWorld_Collision(world, nullptr, nullptr, &viewPosition, end, RayContents, RayCollide, RayUsers,
                             actorplacement_SkipPreview, PreviewForRay(), hit);
}

// Scales the weapon's own target bounds and sends them to the owner. The stats must be set before
// this runs, and callers replace a speed that is not finite beforehand.
void PLACEMENTTOOL::SendAimingRecord(float targetSpeed) {
    const WEAPONSTATS& s = *stats;
    WEAPONAIMINGRECORD aiming;
    aiming.speedModifier = 1.0f;
    aiming.pointFlag = 1;
    aiming.rangeFlag = 0;
    aiming.targetMinimum = AimingFactor * s.minTarget;
    aiming.targetMaximum = AimingFactor * s.maxTarget;
    aiming.targetSpeed = targetSpeed;
    aiming.maxRange = AimingRange;
    aiming.upthrow = 0.0f;
    aiming.weaponClass = actorplacement_AimingClass;
    if (owner) owner->ProcessMessage(WeaponOwnerMessage::Aiming, sizeof aiming, &aiming);
}

// Place reads a result of 0 as a refusal and then spawns nothing.
std::int32_t PLACEMENTTOOL::SendRequest(std::span<const std::byte> payload) {
    return ::SendToolMessage(ownerActor, PlacementMessage::ToolKind, payload);
}

void PLACEMENTTOOL::Print(const char* line) const {
    // The line goes through "%s" so that a percent sign in it is printed and not taken as a
    // format.
    if (context && context->console) context->console->Printf("%s", line);
}

// ---- ACTORPLACEMENTWEAPON

ACTORPLACEMENTWEAPON::ACTORPLACEMENTWEAPON(HOSTCONTEXT* context, void* owner, float creationTime)
    : PLACEMENTTOOL(TypeIdBase + WeaponId, context, static_cast<PLAYER*>(owner)), lastPressTime(creationTime) {}

ACTORPLACEMENTWEAPON::~ACTORPLACEMENTWEAPON() {
    preview.reset();
    ACTORPLACEMENTWEAPON::Deactivate(context ? context->time : 0.0f);
}

// Dropping the preview also reopens TakeActionMods, which ignores new values while a preview
// exists.
void ACTORPLACEMENTWEAPON::Deactivate(float time) {
    preview.reset();
    SINGLEOBJECTWEAPON::Deactivate(time);
}

// Only notes the press and fires nothing; Place calls the base class's Shoot when the actor is
// really put down. UpdateGfx takes a frame without this call as the button's release, so it has to
// come in every frame the button is down.
bool ACTORPLACEMENTWEAPON::Shoot(float time, const kvVector3&, const kvVector3&, std::uint32_t, BYTE, float, float,
                                 BYTE mode, std::uint32_t) {
    if (!(mode & 0x01) || !std::isfinite(time)) return false;
    lastPressTime = time;
    pressedThisFrame = 1;
    if (!held) {
        pressStartTime = time;
        held = 1;
    }
    // A press held longer than TurnAfter becomes a turn. Clicks counted so far are dropped, so
    // that turning does not end in a placement.
    if (held && std::fabs(time - pressStartTime) > TurnAfter) {
        turning = 1;
        clickCount = 0;
    }
    return true;
}

void ACTORPLACEMENTWEAPON::UpdateGfx(float time, float dt, const kvVector3& viewPosition,
                                     const kvVector3& viewAngles) {
    if (turning) {
        turn += dt * TurnSpeed;
        // One subtraction is enough as long as a frame adds less than a full turn: 358 plus 5
        // gives 363, which becomes 3.
        if (turn > 360.0f) turn -= 360.0f;
    }
    if (!pressedThisFrame && held) {
        // The button was let go: a short press is a click, the second one a double click.
        if (std::fabs(time - pressStartTime) < ClickWindow) ++clickCount;
        if (clickCount >= 2) {
            // The aim further down has not run yet, so surfaceFit still holds the previous frame's
            // result here.
            if (surfaceFit)
                placing = 1;
            else
                PlayRefusedSound();
            // Cleared for a refused double click too, so the next try needs two fresh clicks.
            clickCount = 0;
        }
        held = 0;
        turning = 0;
    }
    // Too long after the last press an earlier click is forgotten, so two slow clicks do not add
    // up to a double click.
    if (std::fabs(time - lastPressTime) > ClickWindow) clickCount = 0;
    // Must come after the release test above, which needs to know whether Shoot ran since the last
    // frame.
    pressedThisFrame = 0;

    kvVector3 end;
    kvCollisionInfo hit{};
    kvVector3 position, normal;
    if (Aim(viewPosition, viewAngles, &end, &hit)) {
        // The spot is lifted off the surface by the plane normal: a floor hit at Y 40 with normal
        // (0, 1, 0) gives Y 41. WithinReach allows for this lift when it shortens its line.
        position = {hit.Impact.X + hit.PlaneNormal.X, hit.Impact.Y + hit.PlaneNormal.Y,
                    hit.Impact.Z + hit.PlaneNormal.Z};
        normal = hit.PlaneNormal;
        // The more level the surface, the closer its normal's Y is to 1, so walls and steep slopes
        // fail this test.
        surfaceFit = normal.Y > FloorNormalY ? 1 : 0;
    } else {
        // With nothing hit, the preview hangs at the end of the ray as if over level ground, but a
        // double click there is refused.
        position = end;
        normal = {0, 1, 0};
        surfaceFit = 0;
    }

    if (preview && actorplacement_Finite(position)) {
        float pitch = 0.0f, yaw = 0.0f;
        DirectionToAngles(&normal, &pitch, &yaw);
        kvTransform surface;
        kvTransform_SetIdentity(&surface);
        kvTransform_RotateX(&surface, (pitch - 90.0f) * actorplacement_DegToRad);
        kvTransform_RotateY(&surface, yaw * actorplacement_DegToRad);
        kvTransform turned;
        // The actor turns with the view, and the turn gained by holding the button is added: a
        // turn of 30 at a view yaw of 90 gives 120 degrees.
        kvTransform_SetRotationY(&turned, (turn + viewAngles.Y) * actorplacement_DegToRad);
        kvTransform combined;
        kvTransform_Multiply(&surface, &turned, &combined);
        kvVector3 forward;
        kvTransform_GetForward(&combined, &forward);
        // Only the forward direction of the combined rotation is kept, as pitch and yaw. Roll
        // stays 0, in line with the request, which has no field for it.
        kvVector3 angles{0, 0, 0};
        DirectionToAngles(&forward, &angles.X, &angles.Y);
        preview->AnimateAt(position, angles, time);
        // The spot is kept only while a preview exists. An authority without one gets its spot
        // from TakeRequest instead.
        placementPosition = position;
        placementAngles = angles;
    }
    SINGLEOBJECTWEAPON::UpdateGfx(time, dt, viewPosition, viewAngles);
}

void ACTORPLACEMENTWEAPON::PlayRefusedSound() {
    if (!EffectsOn() || !context->worldManager) return;
    WORLDGFX* sound = CreateSoundFx(context, RefusedSound, 1, 0, nullptr, RefusedSoundRange, 0, 1.0f, 1.0f);
    // A sound the world manager accepts is its to keep; one it refuses still belongs to this
    // method.
    if (sound && !context->worldManager->AddWorldGfx(sound, false)) delete sound;
}

// Acts on the placing flag. If the tool is not active or CanFireNow says no, the flag stays set
// and is tried again in the next Update.
bool ACTORPLACEMENTWEAPON::Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) {
    updating = 1;
    // Active first: the ammunition check hands the placed item over, which puts the tool
    // away at once; asked after it, the item would be gone and nothing placed.
    if (placing && IsActive() && CanFireNow(time)) {
        if (IsServer()) {
            Place(time, true);
        } else {
            kvTransform shot;
            // PrepareShot takes the angles by pointer, so it gets a copy; the request below must
            // carry placementAngles unchanged.
            kvVector3 angles = placementAngles;
            PrepareShot(&shot, placementPosition, &angles, true);
            const PLACEMENTREQUEST request = PLACEMENTREQUEST::From(placementPosition, placementAngles);
            // Cleared before the offline check because TakeRequest sets it again when it accepts.
            // After a refusal it stays clear and nothing is repeated.
            placing = 0;
            if (IsOffline()) {
                // No other side hears the request: this world is its own authority.
                if (TakeRequest(request)) Place(time, false);
            } else {
                const auto bytes = WritePlacementRequest(request);
                SendRequest(bytes);
            }
        }
    }
    SINGLEOBJECTWEAPON::Update(time, dt, ownerPosition, ownerAngles);
    updating = 0;
    return true;
}

// Runs the base class's shot first and then spawns the actor from the stored spot. With askOwner
// set, an empty tool message must go through before the spawn; the offline path passes false, as
// it has no other side.
void ACTORPLACEMENTWEAPON::Place(float time, bool askOwner) {
    SINGLEOBJECTWEAPON::Shoot(time, placementPosition, placementAngles, 0, 0, 0.0f, 0.0f, 1, 0);
    // Cleared before the returns below, so a placement that fails is not tried again in every
    // Update.
    placing = 0;
    if (askOwner && !SendRequest({})) return;
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!manager) return;
    PLACEDACTORRECORD record;
    record.position = placementPosition;
    record.angles = placementAngles;
    record.scale = scale;
    record.modelId = modelId;
    // The record has 16 bits for this id, so only ids below 65536 arrive unchanged.
    record.worldModelId = static_cast<std::uint16_t>(worldModelId);
    const auto bytes = WritePlacedActorRecord(record);
    manager->SpawnWorldActor(actorplacement_PlacedType, 0, WORLDMGR::NewId, time,
                             static_cast<std::int32_t>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()),
                             actorplacement_SpawnNetworked);
}

// World model 0 means none and passes; a negative id or one without a row is refused. Only rows of
// the limited type are counted at all.
bool ACTORPLACEMENTWEAPON::WithinLimit() {
    const std::int32_t w = worldModelId;
    if (w == 0) return true;
    if (w < 0) return false;
    const Def::WorldModel* row = FindWorldModelDef(w);
    if (!row) return false;
    if (static_cast<std::int32_t>(row->Type) != PlacementMessage::LimitedType) return true;
    const std::int32_t limit =
        actorplacement_SettingInt(PlacementMessage::LimitSetting, PlacementMessage::DefaultLimit);
    // A limit below 1 switches the counting off.
    if (limit < 1) return true;
    PLACEMENTMODELCOUNT count;
    count.type = PlacementMessage::LimitedType;
    // With a limit of 3, two existing actors allow a third, and three refuse a fourth. If the
    // count cannot be had, the answer is no.
    return AskHost(PlacementMessage::HostModelCount, sizeof count, &count) && count.count < limit;
}

bool ACTORPLACEMENTWEAPON::SecondRule(std::int32_t characterId, std::int32_t playerValue) {
    const Def::GameplaySetting* rule = FindGameplaySettingDef(PlacementMessage::RuleSetting);
    // The rule applies only when its setting is 1, within 0.001. A missing row or a value that is
    // not a number turns it off.
    if (!rule || !(std::fabs(Def::GetGameplaySettingValue(*rule) - 1.0f) < 0.001f)) return false;
    const std::int32_t needed =
        actorplacement_SettingInt(PlacementMessage::RuleLevelSetting, PlacementMessage::DefaultRuleLevel);
    std::int32_t block[3] = {characterId, playerValue, 0};
    PLACEMENTWORLDQUERY query;
    query.kind = PlacementMessage::QueryGroup;
    query.block = block;
    query.size = sizeof block;
    AskHost(PlacementMessage::HostWorldQuery, sizeof query, &query);
    std::int32_t at20 = 0, at24 = 0;
    AskPlayerValues(&at20, &at24);
    // The receiver can write into the block, so its second word is read only after the query.
    // Requiring a value above 0 keeps the zeros of an unanswered player record from passing.
    return at20 > 0 && at20 == block[1] && at24 >= needed;
}

// The authority's check: limit first, then reach, then the owner's rights, with a text to the
// owner for each kind of refusal. Acceptance only stores the spot and sets placing; the actor is
// spawned by Place, called from Update.
bool ACTORPLACEMENTWEAPON::TakeRequest(const PLACEMENTREQUEST& request) {
    if (!WithinLimit()) {
        TellOwner(PlacementMessage::TextLimit);
        return false;
    }
    const kvVector3 position = request.Position();
    // The spot comes from the other side: it must be one the owner could have aimed at.
    bool allowed = WithinReach(position);
    if (allowed) {
        std::int32_t characterId = 0;
        allowed = AskCharacterId(&characterId);
        if (allowed) {
            const BYTE level = AskRecordLevel();
            std::int32_t at20 = 0, at24 = 0;
            AskPlayerValues(&at20, &at24);
            const bool own = AskWorldPermission(characterId, at20);
            // Any one of the three is enough. SecondRule comes last, so its extra queries are made
            // only when the other two have failed.
            allowed = own || level >= PlacementMessage::OwnLevel || SecondRule(characterId, at20);
        }
    }
    if (!allowed) {
        TellOwner(PlacementMessage::TextNoRight);
        return false;
    }
    placing = 1;
    placementAngles = request.Angles();
    // Replaces the locally aimed spot with the unpacked one, so an offline world places at the
    // same rounded position as a networked one.
    placementPosition = position;
    return true;
}

// 1 means handled. Tool messages that are malformed or of another kind also end here and are not
// passed on to the base class.
std::int32_t ACTORPLACEMENTWEAPON::HandleMessage(std::uint32_t id, std::int32_t size, void* data) {
    if (id == WeaponMessage::SetActionMods) {
        TakeActionMods(size, data);
        return 1;
    }
    if (id != TOOLMESSAGE::Code) return SINGLEOBJECTWEAPON::HandleMessage(id, size, data);
    TOOLMESSAGE message;
    if (!ReadToolMessage(data, size, &message) || message.kind != PlacementMessage::ToolKind) return 1;
    PLACEMENTREQUEST request;
    if (!ReadPlacementRequest(ToolMessagePayload(message), &request)) {
        Print("ACTORPLACEMENTWEAPON : placement request of a wrong size ignored");
        return 1;
    }
    // Only a server acts on a request. The result of TakeRequest is not needed, since the placing
    // flag carries it to Update.
    if (!IsServer()) return 1;
    TakeRequest(request);
    return 1;
}

void ACTORPLACEMENTWEAPON::TakeActionMods(std::int32_t size, const void* data) {
    // While a preview exists its values stay in force. Where effects are off there is no preview,
    // so each message is taken anew.
    if (preview) return;
    if (!data || size < static_cast<std::int32_t>(3 * sizeof(float))) return;
    float values[3];
    std::memcpy(values, data, sizeof values);
    // The message holds three floats: model id, world model id and scale. An id that is not a
    // usable number becomes 0, which for the world model means none.
    modelId = actorplacement_Truncate(values[0]);
    worldModelId = actorplacement_Truncate(values[1]);
    scale = std::isfinite(values[2]) ? values[2] : 1.0f;
    // The second value is also passed on as the aiming record's target speed, so it is cleaned
    // separately from the truncated id.
    if (!std::isfinite(values[1])) values[1] = 0.0f;
    if (EffectsOn()) {
        // A model the resources lack leaves an empty preview: placing still works.
        preview = std::make_unique<ACTOROBJECT>(context);
        // The preview takes the low 16 bits of the model id, while modelId keeps the full value
        // for the spawn record.
        preview->Create(static_cast<WORD>(modelId & 0xFFFF), PreviewSection, nullptr, PreviewKind, 0, 0, scale,
                        {0, 0, 0}, {0, 0, 0});
        preview->SetAlpha(PreviewAlpha);
    }
    const WEAPONSTATS& s = *stats;
    shotInterval = s.shotGap + s.shotTime;
    SendAimingRecord(values[1]);
}

ACTOROBJECT* ACTORPLACEMENTWEAPON::PreviewForRay() const { return preview.get(); }

// ---- ACTORREMOVEALWEAPON

ACTORREMOVEALWEAPON::ACTORREMOVEALWEAPON(HOSTCONTEXT* context, void* owner, float)
    : PLACEMENTTOOL(TypeIdBase + WeaponId, context, static_cast<PLAYER*>(owner)) {}

ACTORREMOVEALWEAPON::~ACTORREMOVEALWEAPON() { preview.reset(); }

ACTOROBJECT* ACTORREMOVEALWEAPON::PreviewForRay() const { return preview.get(); }

bool ACTORREMOVEALWEAPON::Shoot(float time, const kvVector3& origin, const kvVector3& direction,
                                std::uint32_t target, BYTE flag, float quality, float spread, BYTE mode,
                                std::uint32_t seed) {
    if (!(mode & 0x01)) return false;
    // Only bit 0 of the mode is passed on: a mode of 3 arrives at the base class as 1.
    return SINGLEOBJECTWEAPON::Shoot(time, origin, direction, target, flag, quality, spread, 1, seed);
}

void ACTORREMOVEALWEAPON::UpdateGfx(float time, float dt, const kvVector3& viewPosition,
                                    const kvVector3& viewAngles) {
    // Starts each frame without a target, so an id from an earlier aim does not outlive the moment
    // the ray leaves the actor.
    removalTargetId = 0;
    kvVector3 end;
    kvCollisionInfo hit{};
    BASEWORLDACTOR* aimed = nullptr;
    STATICACTORINFO info;
    if (Aim(viewPosition, viewAngles, &end, &hit) && hit.Actor) {
        aimed = actorplacement_WorldActorOf(context ? context->worldManager : nullptr, hit.Actor);
        // Only actors that answer the static query can be targets; for others the preview
        // disappears.
        if (aimed && !AskStaticActorInfo(aimed, &info)) aimed = nullptr;
    }
    if (aimed) {
        const bool found = FindPlacedItemDef(info.modelId) != nullptr;
        // The preview is rebuilt only when the model changes or none is left. The second test is
        // needed because previewModelId survives when the preview is dropped.
        if ((info.modelId != previewModelId || !preview) && EffectsOn()) {
            preview = std::make_unique<ACTOROBJECT>(context);
            preview->Create(static_cast<WORD>(info.modelId & 0xFFFF), ACTORPLACEMENTWEAPON::PreviewSection,
                            nullptr, ACTORPLACEMENTWEAPON::PreviewKind, 0, 0, PreviewScale, {0, 0, 0}, {0, 0, 0});
            // The alpha shows whether an item belongs to the model. A model without one can still
            // be the target.
            preview->SetAlpha(found ? KnownAlpha : UnknownAlpha);
        }
        previewModelId = info.modelId;
        worldModelId = info.worldModelId;
        removalTargetId = static_cast<std::int32_t>(aimed->GetId());
        // The preview lies over the real actor, at its position and angles.
        if (preview) preview->AnimateAt(aimed->GetPosition(), info.angles, time);
    } else {
        preview.reset();
    }
    SINGLEOBJECTWEAPON::UpdateGfx(time, dt, viewPosition, viewAngles);
}

bool ACTORREMOVEALWEAPON::Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) {
    updating = 1;
    if (shotPending) {
        if (IsServer()) {
            Remove();
        } else {
            kvTransform shot;
            kvVector3 angles = ownerAngles;
            PrepareShot(&shot, ownerPosition, &angles, true);
            if (IsOffline()) {
                // No other side hears the request: this world is its own authority.
                if (TakeRequest(removalTargetId)) Remove();
            } else {
                // The id goes out as it stands, also when it is 0 because nothing was aimed at;
                // the authority looks it up and decides.
                const auto bytes = WriteRemovalRequest(removalTargetId);
                SendRequest(bytes);
            }
        }
        // Must come after the offline branch, because TakeRequest sets the flag again when it
        // accepts.
        shotPending = 0;
    }
    SINGLEOBJECTWEAPON::Update(time, dt, ownerPosition, ownerAngles);
    updating = 0;
    return true;
}

// The condition is written only on success. The item starts with the result of the max load
// property as its condition.
bool ACTORREMOVEALWEAPON::AskItemCondition(std::int32_t itemId, std::int32_t* condition) {
    ITEMQUERY_MAXLOAD query{itemId, 0};
    if (!GetItemProperty(context, ITEMPROPERTY_MAXLOAD, sizeof query, &query)) return false;
    *condition = query.result;
    return true;
}

// Looks the target up again, because the actor may have left the world since the request was
// accepted. If the model has an item row, the item is made and offered to the owner before the
// actor is queued for removal.
void ACTORREMOVEALWEAPON::Remove() {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    BASEWORLDACTOR* target = manager ? manager->GetActor(static_cast<std::uint32_t>(removalTargetId)) : nullptr;
    STATICACTORINFO info;
    if (!target || !AskStaticActorInfo(target, &info)) return;
    if (const Def::Item* row = FindPlacedItemDef(info.modelId)) {
        std::int32_t condition = 0;
        if (!AskItemCondition(row->EntryId, &condition)) {
            // Waiting for an answer that never comes would keep the tool updating for good.
            if (context->console)
                context->console->Printf("ACTORREMOVEALWEAPON : no item values for %d, removal of %d dropped",
                                         static_cast<int>(row->EntryId), static_cast<int>(removalTargetId));
            // The actor stays in the world in this case, since the return comes before it is
            // queued.
            return;
        }
        CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(context, static_cast<std::uint16_t>(row->EntryId),
                                                               static_cast<float>(condition), ItemQuality, 0);
        if (item) {
            PLACEMENTITEMGIFT gift;
            gift.item = item;
            // An owner that does not take the item leaves it here to go.
            if (!ownerActor || !ownerActor->ProcessMessage(PlacementMessage::CharacterRequest, sizeof gift, &gift))
                delete item;
        }
    }
    // The actor is only queued here, not deleted. A model without an item row comes straight to
    // this point and is removed with nothing handed over.
    manager->QueueRemoveActor(target);
}

// Finds out first whether the target can be removed at all, then whether this owner may do it, and
// sends a different text for each refusal. Acceptance sets shotPending and the id for Remove.
bool ACTORREMOVEALWEAPON::TakeRequest(std::int32_t targetId) {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    BASEWORLDACTOR* target = manager ? manager->GetActor(static_cast<std::uint32_t>(targetId)) : nullptr;
    STATICACTORINFO info;
    bool removable = target && AskStaticActorInfo(target, &info);
    // A world model id of 0 needs no further test, while an id without a row makes the actor
    // unremovable.
    if (removable && info.worldModelId != 0) {
        const Def::WorldModel* row = FindWorldModelDef(info.worldModelId);
        if (!row) {
            removable = false;
        } else if (static_cast<std::int32_t>(row->Type) == PlacementMessage::LimitedType) {
            STATICACTORREMOVABLE answer;
            // An actor of the limited type decides for itself: it must answer, and with the value
            // 0.
            removable = target->ProcessMessage(StaticActorQuery::Code, StaticActorQuery::RemovableSize, &answer) &&
                        answer.value == 0;
        }
    }
    // Past this test the target is known not to be null, which the position check below relies on.
    if (!removable) {
        TellOwner(PlacementMessage::TextNotRemovable);
        return false;
    }
    // The target comes from the other side: it must be one the owner could have aimed at.
    if (!WithinReach(target->GetPosition()) || !OwnerMayChangeWorld()) {
        TellOwner(PlacementMessage::TextNoRight);
        return false;
    }
    shotPending = 1;
    removalTargetId = targetId;
    return true;
}

std::int32_t ACTORREMOVEALWEAPON::HandleMessage(std::uint32_t id, std::int32_t size, void* data) {
    if (id == WeaponMessage::SetActionMods) {
        preview.reset();
        shotInterval = 1.0f;
        float values[2] = {0.0f, 0.0f};
        // A message that is too short leaves both values at 0. Of the two only the second is used,
        // as the aiming record's target speed.
        if (data && size >= static_cast<std::int32_t>(sizeof values)) std::memcpy(values, data, sizeof values);
        if (!std::isfinite(values[1])) values[1] = 0.0f;
        SendAimingRecord(values[1]);
        return 1;
    }
    if (id != TOOLMESSAGE::Code) return SINGLEOBJECTWEAPON::HandleMessage(id, size, data);
    TOOLMESSAGE message;
    if (!ReadToolMessage(data, size, &message) || message.kind != PlacementMessage::ToolKind) return 1;
    std::int32_t targetId = 0;
    if (!ReadRemovalRequest(ToolMessagePayload(message), &targetId)) {
        Print("ACTORREMOVEALWEAPON : removal request of a wrong size ignored");
        return 1;
    }
    // As with placement, only a server acts. Elsewhere a well-formed request is taken and dropped.
    if (!IsServer()) return 1;
    TakeRequest(targetId);
    return 1;
}

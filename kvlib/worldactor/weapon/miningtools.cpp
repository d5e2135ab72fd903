/*
 * A trigger pull becomes a timed run on a target: Shoot sends a request, HandleMessage routes it
 * to OnRequest on the authority, and the start sent back reaches OnStart on the player's side.
 * Offline, Shoot calls CanUse and OnStart itself. The two sides share no state beyond the target
 * id and time in the message, so each keeps its own running flag and remaining time. CanUse does
 * more than test: it stores the target and the result that Update later hands out, so it has to
 * succeed before a run starts on the authority. The hand lamp at the end stands apart and takes
 * its place from a model bone in every graphics update.
 */
#include "worldactor/weapon/miningtools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "definitions/texturerscmgr.h"
#include "engine/Actor/actor.h"
#include "engine/Engine/angles.h"
#include "engine/World/collision.h"
#include "engine/World/userpoly.h"
#include "fx/fxscriptmgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/weapon/hacktools.h"
#include "worldactor/weapon/weapongfxmods.h"

namespace {

constexpr std::uint32_t miningtools_RayContents = 0x43;
constexpr std::int32_t miningtools_RayCollide = 6;
constexpr std::uint32_t miningtools_RayUsers = 1;
// Ids are compared by their low ten bits, 0 to 1023. UpdateGfx passes 1024 when there is no owner,
// a value no masked id can equal, so nothing is left out of the ray then.
constexpr std::uint32_t miningtools_OwnerBits = 0x3FF;
constexpr std::int32_t miningtools_PolyFlags = 0x21;
constexpr std::uint16_t miningtools_SparkKind = 20;
constexpr float miningtools_Colour[4] = {230.0f, 255.0f, 32.0f, 255.0f};
constexpr std::uint32_t miningtools_ShowText = 32;

// Filter for the beam's collision ray, which starts at the owner's own tool. Test answers 0 for
// the actor whose masked id equals owner and 1 for everything else, including actors without user
// data.
struct miningtools_Skip {
    std::uint32_t owner;
    static std::int32_t Test(kvWorld_Model*, kvActor* actor, void* context) {
        if (!actor || !context) return 1;
        const auto* of = static_cast<const BASEWORLDACTOR*>(kvActor_GetUserData(actor));
        if (!of) return 1;
        return (of->GetId() & miningtools_OwnerBits) == static_cast<const miningtools_Skip*>(context)->owner ? 0 : 1;
    }
};

kvUserVertex miningtools_Vertex(const kvVector3& at) {
    return kvUserVertex{at.X,
                        at.Y,
                        at.Z,
                        0.0f,
                        0.0f,
                        miningtools_Colour[0],
                        miningtools_Colour[1],
                        miningtools_Colour[2],
                        miningtools_Colour[3],
                        0};
}

// The length is in world units only if way is normalized; a negative length steps backwards.
kvVector3 miningtools_Along(const kvVector3& from, const kvVector3& way, float length) {
    return {from.X + way.X * length, from.Y + way.Y * length, from.Z + way.Z * length};
}

}  // namespace

// Target id at byte 0 and time at byte 4, both in the machine's own byte order. ReadToolTargetTime
// must be changed together with this.
std::vector<std::byte> WriteToolTargetTime(const TOOLTARGETTIME& payload) {
    std::vector<std::byte> out(TOOLTARGETTIME::Size);
    std::memcpy(out.data(), &payload.targetId, 4);
    std::memcpy(out.data() + 4, &payload.time, 4);
    return out;
}

// A null out or a wrong length returns false and leaves *out untouched. The fields are copied
// bytewise because message bytes need not be aligned. Infinity becomes 0 just as NaN does.
bool ReadToolTargetTime(std::span<const std::byte> bytes, TOOLTARGETTIME* out) {
    if (!out || bytes.size() != TOOLTARGETTIME::Size) return false;
    std::memcpy(&out->targetId, bytes.data(), 4);
    std::memcpy(&out->time, bytes.data() + 4, 4);
    if (!std::isfinite(out->time)) out->time = 0.0f;
    return true;
}

// ---- TARGETSTREAMTOOL

TARGETSTREAMTOOL::TARGETSTREAMTOOL(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner, BYTE requestKind)
    : STREAMUSEITEM(typeId, context, owner), requestKind(requestKind) {}

// Negative ids are refused before the cast, which would otherwise turn them into large unsigned
// ids. Callers must expect null, since the actor may be gone while a run still goes on.
BASEWORLDACTOR* TARGETSTREAMTOOL::ActorOf(std::int32_t id) const {
    if (!context || !context->worldManager || id < 0 || static_cast<std::uint32_t>(id) == NoTarget) return nullptr;
    return context->worldManager->GetActor(static_cast<std::uint32_t>(id));
}

kvVector3 TARGETSTREAMTOOL::OwnerPosition() const {
    return ownerActor ? ownerActor->GetPosition() : kvVector3{0, 0, 0};
}

kvVector3 TARGETSTREAMTOOL::BeamStart() const {
    // The bone's place in the world: its attachment transform is the model's own space.
    kvTransform bone;
    // The first-person model is asked first, but a model that lacks the bone falls through to the
    // third-person one.
    if (fpsModel && fpsModel->FindBone("BONE02", bone)) return bone.Translation;
    if (tpsModel && tpsModel->FindBone("BONE02", bone)) return bone.Translation;
    return {0, 0, 0};
}

// Returns true when the trigger was taken, not when a run began: the authority may still refuse,
// or CanUse may fail offline.
bool TARGETSTREAMTOOL::Shoot(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target,
                             BYTE, float, float, BYTE mode, std::uint32_t) {
    if ((mode != 1 && mode != 16) || running) return false;
    // At most one request per shot interval while the trigger is held.
    if (!(std::fabs(time - sequenceTime) > shotInterval)) return false;
    TOOLTARGETTIME request;
    request.targetId = static_cast<std::int32_t>(target);
    request.time = time;
    if (Offline()) {
        // No other side answers in an offline world: the tool is its own authority.
        if (CanUse(time, origin, direction, target)) OnStart(request);
    } else {
        // Nothing starts here; the run begins when the answering start message arrives.
        SendToolMessage(requestKind, WriteToolTargetTime(request));
    }
    // Set even when the request is refused, so a failed try also costs a full interval. With an
    // interval of 1.0, a request at 10.0 blocks further ones up to and including 11.0, because the
    // comparison is strict.
    sequenceTime = time;
    return true;
}

// Malformed or unknown tool messages still return 1, so they count as handled and do not reach the
// base class.
std::int32_t TARGETSTREAMTOOL::HandleMessage(std::uint32_t id, std::int32_t size, void* data) {
    if (id != TOOLMESSAGE::Code) return USEITEM::HandleMessage(id, size, data);
    TOOLMESSAGE message;
    if (!ReadToolMessage(data, size, &message)) return 1;
    const std::span<const std::byte> payload = ToolMessagePayload(message);
    // Stops are tested before the payload is read, because they are sent with an empty one that
    // ReadToolTargetTime would refuse.
    if (IsStopKind(message.kind)) {
        Stop();
        return 1;
    }
    const bool request = message.kind == requestKind;
    // Relies on each tool's start kind being its request kind plus one: 11 and 12 for mining, 15
    // and 16 for the scanner.
    const bool start = message.kind == requestKind + 1;
    if (!request && !start) return 1;
    TOOLTARGETTIME block;
    if (!ReadToolTargetTime(payload, &block)) {
        Log("Tool message %d of %zu bytes ignored", message.kind, payload.size());
        return 1;
    }
    // Requests are the authority's to judge; starts are the authority's answer, taken only
    // by the player's side, so a start sent to the authority never mints a run.
    if (request && HasAuthority()) OnRequest(block, !Offline());
    else if (start && context && context->isClient && !context->isServer) OnStart(block);
    else Log("Tool message %d ignored on this side", message.kind);
    return 1;
}

// ---- MININGTOOL

MININGTOOL::MININGTOOL(HOSTCONTEXT* context, void* owner, float)
    : TARGETSTREAMTOOL(TypeId, context, static_cast<PLAYER*>(owner), KindRequest) {
    holdOffset = {0, 0, 0};
    SetView(true);
    shotInterval = 1.0f;
    TEXTURERSCMGR* manager = context ? context->textureManager : nullptr;
    if (!manager) return;
    Texture* const textures[3] = {&spark, &beam, &glow};
    // Index and bank of the spark, beam and glow textures, in the order of the pointers above.
    const WORD keys[3][2] = {{11, 3}, {4, 4}, {9, 1}};
    for (int i = 0; i < 3; ++i) {
        Texture& texture = *textures[i];
        texture.bitmap = static_cast<kvBitmap*>(manager->GetRef(keys[i][0], keys[i][1]));
        // A texture that could not be had stays null and is skipped again on release; the tool
        // still works without it.
        if (!texture.bitmap) continue;
        // A missing index is served by another texture of its bank: that one is released.
        if (!manager->FindByResource(texture.bitmap, &texture.index, &texture.bank)) {
            // The lookup found no entry for the bitmap, so the key asked for is the one kept for
            // the release.
            texture.index = keys[i][0];
            texture.bank = keys[i][1];
        }
    }
}

MININGTOOL::~MININGTOOL() {
    TEXTURERSCMGR* manager = context ? context->textureManager : nullptr;
    if (!manager) return;
    // Released under the recorded index and bank, which may differ from the key that was asked
    // for.
    for (Texture* texture : {&spark, &beam, &glow})
        if (texture->bitmap) manager->ReleaseRef(texture->index, texture->bank);
}

// On success this also stores the item type, target position and target id. Update creates the
// item from the stored type, so the authority must not start a run without passing here.
bool MININGTOOL::CanUse(float, const kvVector3& origin, const kvVector3&, std::uint32_t target) {
    if (running || target == NoTarget) return false;
    BASEWORLDACTOR* actor = ActorOf(static_cast<std::int32_t>(target));
    if (!actor || toolmsg::Distance(actor->GetPosition(), origin) > Reach) return false;
    // Starting at 0 separates the outcomes. A handled message with 0 or more is a mine; a negative
    // answer is a refusal that shows the owner a text; an unhandled message that leaves 0 fails
    // silently.
    std::int32_t item = 0;
    const bool handled = actor->ProcessMessage(MinedItem, sizeof item, &item) != 0;
    if (handled && item >= 0) {
        minedItemType = item;
        targetPosition = actor->GetPosition();
        shotTarget = static_cast<std::int32_t>(target);
        return true;
    }
    if (item < 0 && ownerActor) {
        std::int32_t text[2] = {static_cast<std::int32_t>(target), NoMineText};
        ownerActor->ProcessMessage(miningtools_ShowText, sizeof text, text);
    }
    return false;
}

// Starts the countdown that the base Update works on. A shot time of 5 seconds gives a run of 6,
// since ExtraTime is 1.
void MININGTOOL::Run() {
    running = 1;
    remainingTime = stats->shotTime + ExtraTime;
}

// The target is judged again from the authority's own view of the owner's position, not from
// anything the request says about it. A refusal sends no answer, so the player's tool simply never
// starts.
void MININGTOOL::OnRequest(const TOOLTARGETTIME& request, bool answer) {
    if (!CanUse(request.time, OwnerPosition(), {0, 0, 0}, static_cast<std::uint32_t>(request.targetId))) return;
    Run();
    if (answer) SendToolMessage(KindStart, WriteToolTargetTime(request));
}

void MININGTOOL::OnStart(const TOOLTARGETTIME& start) {
    shotTarget = start.targetId;
    // If the actor is not known on this side, the beam keeps the position from before. The item
    // type is not set here, as only the authority needs it.
    if (BASEWORLDACTOR* actor = ActorOf(start.targetId)) targetPosition = actor->GetPosition();
    Run();
}

// Sends nothing itself; telling the other side is left to the caller.
void MININGTOOL::Stop() {
    remainingTime = 0.0f;
    running = 0;
}

bool MININGTOOL::Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) {
    // Read before the base Update, which may clear running when the time is used up. The
    // difference between the two readings marks a finished run, and a run ended by Stop is already
    // cleared at the next frame's reading.
    const bool wasRunning = running != 0;
    STREAMUSEITEM::Update(time, dt, ownerPosition, ownerAngles);
    // Only a run whose time ran out gives the item; the stops below clear running after
    // this check.
    if (wasRunning && !running && HasAuthority()) {
        CS_BASEITEMDATA* item =
            CS_BASEITEMDATA::CreateNewItem(context, static_cast<std::uint16_t>(minedItemType), 1.0f, 1.0f, 0);
        // A false return means the item was not taken over, so it is still ours to delete.
        if (item && !toolmsg::GiveItem(ownerActor, item)) delete item;
    }
    std::int32_t aim = 0;
    if (running && toolmsg::AimTargetOf(owner, &aim)) {
        BASEWORLDACTOR* actor = ActorOf(shotTarget);
        // Mining needs a steady aim: looking at something else ends the run, as does a target more
        // than 400 units away. An actor that cannot be found skips the distance test, leaving the
        // aim to decide.
        if (aim != shotTarget || (actor && toolmsg::Distance(actor->GetPosition(), ownerPosition) > Reach)) {
            // Only the server tells the other side; a client that sees the same condition just
            // stops its own run.
            if (Server()) SendToolMessage(KindStopped, {});
            Stop();
        }
    }
    return true;
}

void MININGTOOL::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    SINGLEOBJECTWEAPON::UpdateGfx(time, dt, viewPosition, viewAngles);
    if (!running) return;
    kvWorld* world = context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
    if (!world) return;
    const kvVector3 start = BeamStart();
    kvVector3 end = targetPosition;
    kvVector3 direction{end.X - start.X, end.Y - start.Y, end.Z - start.Z};
    kvVector3_Normalize(&direction);
    // Without this filter the ray could end on the player holding the tool.
    miningtools_Skip skip{owner ? owner->GetActorId() & miningtools_OwnerBits : miningtools_OwnerBits + 1};
    kvCollisionInfo hit{};
    const bool stopped = kvWorld_Collision(world, nullptr, nullptr, &start, &end, miningtools_RayContents,
                                           miningtools_RayCollide, miningtools_RayUsers, &miningtools_Skip::Test,
                                           &skip, &hit);
    // From here on everything is drawing; with effects off neither sparks nor beam are queued.
    if (!EffectsOn()) return;
    if (stopped) {
        for (int i = 0; i < 2; ++i) {
            kvVector3 way{};
            // Each spark flies off in a random direction on the outer side of the surface that was
            // hit.
            RandomVectorInHemisphere(&hit.PlaneNormal, &way, 500);
            context->worldManager->AddParticles(miningtools_SparkKind, hit.Impact, way, miningtools_Colour, 0.9f, 200,
                                                0.0f);
        }
        // Pulled 6 units back towards the tool so that the spark is not buried in the surface.
        const kvUserVertex point = miningtools_Vertex(miningtools_Along(hit.Impact, direction, -6.0f));
        // The last value varies from 0.15 to about 0.62 (0.15 + 14/30), which makes the spark
        // flicker from frame to frame.
        kvWorld_QueueUserPoly(world, &point, 1, spark.bitmap, kvUserPoly_Point, miningtools_PolyFlags,
                              0.15f + static_cast<float>(crt::rand() % 15) / 30.0f);
        // Shortens the beam to the obstacle; without a hit it runs on to the stored target
        // position.
        end = hit.Impact;
    }
    const kvUserVertex ends[2] = {miningtools_Vertex(start), miningtools_Vertex(end)};
    kvWorld_QueueUserPoly(world, ends, 2, beam.bitmap, kvUserPoly_Beam, miningtools_PolyFlags, 5.0f);
    const kvUserVertex at = miningtools_Vertex(start);
    // The glow is queued twice at the same point with different sizes, giving a brighter core.
    kvWorld_QueueUserPoly(world, &at, 1, glow.bitmap, kvUserPoly_Point, miningtools_PolyFlags, 0.2f);
    kvWorld_QueueUserPoly(world, &at, 1, glow.bitmap, kvUserPoly_Point, miningtools_PolyFlags, 0.15f);
}

// ---- SCANNERTOOL

SCANNERTOOL::SCANNERTOOL(HOSTCONTEXT* context, void* owner, float)
    : TARGETSTREAMTOOL(TypeId, context, static_cast<PLAYER*>(owner), KindRequest) {
    tpsPosition = {-4.3f, 1.0f, 0.5f};
    holdOffset = {0, 0, 0};
    SetView(true);
    // At most one scan request in three seconds, refused ones included.
    shotInterval = 3.0f;
}

SCANNERTOOL::~SCANNERTOOL() { FreeEffect(); }

// The pointer is cleared in every case, so a second call, such as the destructor's after Stop,
// does nothing.
void SCANNERTOOL::FreeEffect() {
    if (effect && context && context->effectScripts) context->effectScripts->FreeEffect(effect);
    effect = nullptr;
}

// Any actor within reach can be scanned. One that does not handle the query is accepted as well,
// with a result of 0, where the mining tool would refuse.
bool SCANNERTOOL::CanUse(float, const kvVector3& origin, const kvVector3&, std::uint32_t target) {
    if (running || target == NoTarget) return false;
    BASEWORLDACTOR* actor = ActorOf(static_cast<std::int32_t>(target));
    if (!actor || toolmsg::Distance(actor->GetPosition(), origin) > Reach) return false;
    BYTE answer[ScanQuerySize]{};
    // Only the first four of the 20 answer bytes are kept; the full size is passed because the
    // receiver may fill all of it.
    if (actor->ProcessMessage(ScanQuery, sizeof answer, answer)) std::memcpy(&scanResult, answer, sizeof scanResult);
    else scanResult = 0;
    shotTarget = static_cast<std::int32_t>(target);
    return true;
}

void SCANNERTOOL::StartScan() {
    running = 1;
    remainingTime = stats->shotTime + ExtraTime;
    if (owner) {
        // Eight bytes: four zero bytes, then -1 as a 32-bit integer.
        BYTE made[8]{};
        const std::int32_t none = -1;
        std::memcpy(made + 4, &none, sizeof none);
        owner->ProcessMessage(WeaponOwnerMessage::ShotMade, sizeof made, made);
    }
    // A start message is not checked against running, so an effect from an earlier run may still
    // be held and would leak if overwritten.
    FreeEffect();
    if (context && context->effectScripts) effect = context->effectScripts->CreateEffect(EffectName);
    phase = 0.0f;
}

void SCANNERTOOL::OnRequest(const TOOLTARGETTIME& request, bool answer) {
    if (!CanUse(request.time, OwnerPosition(), {0, 0, 0}, static_cast<std::uint32_t>(request.targetId))) return;
    StartScan();
    if (answer) SendToolMessage(KindStart, WriteToolTargetTime(request));
}

// No scan result is stored here: on a client GetScanResult does not reflect the run, as the query
// is made only in CanUse.
void SCANNERTOOL::OnStart(const TOOLTARGETTIME& start) {
    shotTarget = start.targetId;
    StartScan();
}

void SCANNERTOOL::Stop() {
    running = 0;
    remainingTime = 0.0f;
    FreeEffect();
}

bool SCANNERTOOL::Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) {
    const bool wasRunning = running != 0;
    STREAMUSEITEM::Update(time, dt, ownerPosition, ownerAngles);
    // Reached only when the time ran out during the base Update. The stop below comes later and so
    // reports nothing.
    if (wasRunning && !running && HasAuthority() && context->console)
        context->console->Printf("Scanning complete, new ID #%d", scanResult);
    std::int32_t aim = 0;
    if (running && toolmsg::AimTargetOf(owner, &aim)) {
        // Looking away does not stop a scan; only the distance does.
        BASEWORLDACTOR* actor = ActorOf(shotTarget);
        if (actor && toolmsg::Distance(actor->GetPosition(), ownerPosition) > Reach) {
            if (Server()) SendToolMessage(KindStopped, {});
            Stop();
        }
    }
    return true;
}

void SCANNERTOOL::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    SINGLEOBJECTWEAPON::UpdateGfx(time, dt, viewPosition, viewAngles);
    if (!running || !effect || !context || !context->effectScripts) return;
    const kvVector3 start = BeamStart();
    const BASEWORLDACTOR* actor = ActorOf(shotTarget);
    // With the target gone, the effect shrinks to a point at the tool instead of pointing at an
    // old place.
    const kvVector3 end = actor ? actor->GetPosition() : start;
    // The phase is passed on before it grows, so the first frame gets 0. It gains 0.5 a second and
    // is divided by 3, so the value passed reaches 1 after 6 seconds; nothing clamps it after
    // that.
    context->effectScripts->TriggerEffect(effect, phase / 3.0f, dt, start, end, {0.1f, 1.0f, 0.05f});
    phase += dt * 0.5f;
}

// ---- FLASHLIGHT

std::unique_ptr<FLASHLIGHTMOD> FLASHLIGHT::MakeLamp(HOSTCONTEXT* context) {
    // With nothrow a failed allocation gives null, which the constructor turns into its exception.
    std::unique_ptr<FLASHLIGHTMOD> lamp(new (std::nothrow) FLASHLIGHTMOD(context, nullptr));
    if (lamp) lamp->SetRangeFactor(RangeFactor);
    return lamp;
}

FLASHLIGHT::FLASHLIGHT(HOSTCONTEXT* context, void* owner, float creationTime)
    : FLASHLIGHT(context, owner, creationTime, &FLASHLIGHT::MakeLamp) {}

FLASHLIGHT::FLASHLIGHT(HOSTCONTEXT* context, void* owner, float, LampMaker makeLamp)
    : USEITEM(TypeId, context, static_cast<PLAYER*>(owner)) {
    holdOffset = {0, 0, -3};
    tpsAngles.Y = 90.0f;
    SetView(true);
    lamp = makeLamp ? makeLamp(context) : nullptr;
    // Guarantees a lamp for the object's whole life, which is why the other methods use it without
    // a null test. A null maker ends here too.
    if (!lamp) throw EXCEPTION("FLASHLIGHT : Init Failed");
    lamp->SetEnabled(true);
}

FLASHLIGHT::~FLASHLIGHT() = default;

void FLASHLIGHT::Deactivate(float time) {
    lamp->SetEnabled(false);
    SINGLEOBJECTWEAPON::Deactivate(time);
}

void FLASHLIGHT::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    SINGLEOBJECTWEAPON::UpdateGfx(time, dt, viewPosition, viewAngles);
    // The lamp lights the world from where the bone is in it, not from the model's space.
    kvTransform bone{};
    // The third-person bone counts only when there is no first-person model at all, unlike in
    // BeamStart. If the bone is not found, the lamp gets a default transform.
    if (!(fpsModel && fpsModel->FindBone("BONE03", bone)) &&
        !(!fpsModel && tpsModel && tpsModel->FindBone("BONE03", bone)))
        bone = kvTransform{};
    lamp->Update(time, dt, viewPosition, viewAngles, bone);
}

std::int32_t FLASHLIGHT::HandleMessage(std::uint32_t id, std::int32_t size, void* data) {
    // The lamp follows the models: off when they are dropped, on when they are rebuilt. The base
    // class still gets both messages.
    if (id == WeaponMessage::DropModels) lamp->SetEnabled(false);
    if (id == WeaponMessage::RebuildModels) lamp->SetEnabled(true);
    return USEITEM::HandleMessage(id, size, data);
}

void FLASHLIGHT::Use(float, float, const kvTransform&, std::uint32_t) { on = on ? 0 : 1; }

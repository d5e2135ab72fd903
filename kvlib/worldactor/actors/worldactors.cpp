/*
 * Two world actors built on STANDINWORLDACTOR: one holds an item handed over inside its record,
 * the other is a model standing at a fixed place. The second reads one of two record layouts,
 * looks up its definition row and, where effects are on, creates the model to draw. The row's
 * type, value and flags then steer its behaviour: Update gives a dispenser its charges, and
 * ProcessMessage spends them and answers questions about placement and reach.
 */
#include "worldactor/actors/worldactors.h"

#include <cmath>
#include <cstring>

#include "definitions/definitions.h"
#include "gamebase/actorobject.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"

namespace {

constexpr std::size_t worldactors_ItemRecordSize = 32;
// A pointer of 8 bytes at 24 ends exactly at the record's 32.
constexpr std::size_t worldactors_ItemPointerAt = 24;

}  // namespace

WORLDITEM_SRV::WORLDITEM_SRV(HOSTCONTEXT* context, STANDINRECORD record, float time)
    : STANDINWORLDACTOR("WORLDITEM_SRV", context, record, time) {
    // The 32-byte form is made on this machine; its pointer is the item handed over.
    if (record.size() == worldactors_ItemRecordSize)
        std::memcpy(&item, record.data() + worldactors_ItemPointerAt, sizeof item);
}

// The actor owns the item from construction on, so whoever built the record must neither destroy
// it nor use the same record for a second actor.
WORLDITEM_SRV::~WORLDITEM_SRV() { DeleteItemData(item); }

// ---- static actors

namespace {

constexpr std::size_t worldactors_ShortRecord = 36;
constexpr std::size_t worldactors_LongRecord = 68;
constexpr std::uint32_t worldactors_PlacementQuery = 74;
constexpr std::uint16_t worldactors_KindInfo = 1;
constexpr std::int32_t worldactors_InfoSize = 28;
constexpr std::uint16_t worldactors_KindContents = 4;
constexpr std::int32_t worldactors_ContentsSize = 8;
constexpr std::uint32_t worldactors_Dispense = 51;
constexpr std::uint32_t worldactors_Reach = 31;  // f32 out: how near a user must come
constexpr std::uint32_t worldactors_Targetable = 0x10;
constexpr float worldactors_ReachRadius = 50.0f;
// Seen, aimed at and met by rays and shots (flags 8), in every user group the rays ask.
constexpr std::int32_t worldactors_ModelKind = 11;
constexpr std::int32_t worldactors_ModelGroups = 7;

// Copies byte by byte because a field in the record need not be aligned for its type. The length
// is not checked here, so the caller must have matched the record's size first.
template <class T>
T worldactors_Get(STANDINRECORD record, std::size_t at) {
    T value{};
    std::memcpy(&value, record.data() + at, sizeof value);
    return value;
}

float worldactors_Finite(float value, float otherwise) { return std::isfinite(value) ? value : otherwise; }

}  // namespace

STATICACTORSTANDIN::STATICACTORSTANDIN(const char* name, HOSTCONTEXT* context, STANDINRECORD record,
                                       std::uint32_t id, bool placed)
    : STANDINWORLDACTOR(name, context, record, id), placed(placed) {
    SetId(id);
    const bool longForm = record.size() == worldactors_LongRecord;
    // A record of any other length leaves the actor with its id but with no placement read, no
    // definition row and no model.
    if (!longForm && record.size() != worldactors_ShortRecord) return;
    kvVector3 at{worldactors_Get<float>(record, 0), worldactors_Get<float>(record, 4), worldactors_Get<float>(record, 8)};
    angles = {worldactors_Finite(worldactors_Get<float>(record, 12), 0.0f),
              worldactors_Finite(worldactors_Get<float>(record, 16), 0.0f),
              worldactors_Finite(worldactors_Get<float>(record, 20), 0.0f)};
    if (longForm) {
        scale = worldactors_Get<float>(record, 24);
        // Stored in 32 bits, but only the low 16 count, as Create takes both numbers as WORD:
        // 0x00010005 becomes 5.
        modelSection = static_cast<std::int32_t>(worldactors_Get<std::uint32_t>(record, 28) & 0xFFFF);
        modelResource = static_cast<std::int32_t>(worldactors_Get<std::uint32_t>(record, 32) & 0xFFFF);
        worldModelId = worldactors_Get<std::uint16_t>(record, 40);
        boxMin = {worldactors_Get<float>(record, 44), worldactors_Get<float>(record, 48), worldactors_Get<float>(record, 52)};
        boxMax = {worldactors_Get<float>(record, 56), worldactors_Get<float>(record, 60), worldactors_Get<float>(record, 64)};
    } else {
        // The short form has the resource before the section, the reverse of the long form, and it
        // carries no box.
        modelResource = worldactors_Get<std::uint16_t>(record, 24);
        modelSection = worldactors_Get<std::uint16_t>(record, 26);
        worldModelId = worldactors_Get<std::uint16_t>(record, 30);
        scale = worldactors_Get<float>(record, 32);
    }
    // The negated comparison catches NaN along with zero and negative scales. A positive scale is
    // also needed below, where a negative one would swap the corners of the box.
    if (!(scale > 0.0f) || !std::isfinite(scale)) scale = 1.0f;
    // The position is taken whole or not at all, whereas each bad angle above is replaced by 0 on
    // its own.
    if (std::isfinite(at.X) && std::isfinite(at.Y) && std::isfinite(at.Z)) position = at;
    if (Def::HasDatabase())
        if (const Def::WorldModel* row = Def::GetWorldModels().Find(worldModelId)) {
            type = static_cast<std::int32_t>(row->Type) & 0xFF;
            value = row->Value;
            useFlags = static_cast<std::uint32_t>(row->UseFlags);
        }

    // Comes after the placement and the row are read, so messages and charges work without a model
    // too.
    if (!context || !context->effectsOn || !context->actorManager) return;
    model = std::make_unique<ACTOROBJECT>(context);
    // Unlit: lit per vertex, a model standing still changes from frame to frame with the
    // lights gathered about it.
    if (!model->Create(static_cast<WORD>(modelResource), static_cast<WORD>(modelSection),
                       static_cast<BASEWORLDACTOR*>(this), worldactors_ModelKind, worldactors_ModelGroups,
                       0, scale, {0, 0, 0}, {0, 0, 0})) {
        // A failed model is dropped, but the actor stays with its placement and still answers
        // messages.
        model.reset();
        return;
    }
    model->AnimateAt(position, angles, 0.0f);
    // Without a stored box the model's own one is where the actor can be met.
    kvVector3 low, high;
    if (boxMin.X >= boxMax.X && model->GetResourceBoundingBox(low, high)) {
        // The resource's box is in unscaled units: a corner at -10 with scale 2 becomes -20.
        boxMin = {low.X * scale, low.Y * scale, low.Z * scale};
        boxMax = {high.X * scale, high.Y * scale, high.Z * scale};
    }
}

// Defined here because destroying the unique_ptr needs the complete ACTOROBJECT, which this file
// includes.
STATICACTORSTANDIN::~STATICACTORSTANDIN() = default;

void STATICACTORSTANDIN::Update(float previousFrameTime, float dt) {
    // A dt of NaN added to chargeTime would stay there, and no later charge would ever come due.
    // No time is gathered while the dispenser is full.
    if (type == DispenserType && charges < MaxCharges && std::isfinite(dt) && dt > 0.0f) {
        chargeTime += dt;
        if (chargeTime > ChargeSeconds) {
            ++charges;
            // Time beyond the limit is dropped, so one update adds at most one charge, however
            // long the frame was.
            chargeTime = 0.0f;
        }
    }
    STANDINWORLDACTOR::Update(previousFrameTime, dt);
}

std::int32_t STATICACTORSTANDIN::ProcessMessage(std::uint32_t code, std::int32_t size, void* data) {
    if (code == worldactors_PlacementQuery && data && size >= 2) {
        std::uint16_t kind = 0;
        // The buffer carries both question and answer: the kind stands in the first two bytes and
        // the answer starts at 4. The size must match the kind exactly, and anything else is
        // refused here without asking the base class.
        std::memcpy(&kind, data, sizeof kind);
        auto* out = static_cast<std::byte*>(data);
        if (kind == worldactors_KindInfo && size == worldactors_InfoSize) {
            std::memcpy(out + 4, &modelResource, 4);
            // Four bytes are copied, so worldModelId has to stay a 32-bit member although the
            // records store it in 16.
            std::memcpy(out + 8, &worldModelId, 4);
            std::memcpy(out + 12, &angles, 12);
            out[24] = std::byte{placed ? std::uint8_t{1} : std::uint8_t{0}};
            return 1;
        }
        if (kind == worldactors_KindContents && size == worldactors_ContentsSize) {
            const std::int32_t none = 0;  // no container holds anything here yet
            std::memcpy(out + 4, &none, 4);
            return 1;
        }
        return 0;
    }
    if (code == worldactors_Reach) {
        // Only what its row marks can be aimed at and approached.
        if (!(useFlags & worldactors_Targetable) || !data || size < 4) return 0;
        std::memcpy(data, &worldactors_ReachRadius, sizeof worldactors_ReachRadius);
        return 1;
    }
    if (code == worldactors_Dispense) {
        if (type != DispenserType || !data || size != 4) return 0;
        // With 2 charges the buffer gets the value, 1 charge is left and the result is 1. With
        // none it gets -1 and the result is 0, so the buffer is written even when the message is
        // refused.
        const std::int32_t answer = charges > 0 ? value : -1;
        std::memcpy(data, &answer, sizeof answer);
        if (charges <= 0) return 0;
        --charges;
        return 1;
    }
    return STANDINWORLDACTOR::ProcessMessage(code, size, data);
}

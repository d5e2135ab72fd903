/*
 * Turns the use of three aimed tools into messages to the target actor and to the owner. Implant
 * and repair follow one pattern: CanUse checks gap, target and reach, then Use, on the server,
 * hands a TOOLACTION to the owner's character system. The hack tool differs: its Use is empty,
 * CanUse itself reports the start, Update stops the run when the aim leaves the target, and
 * OnToolMessage handles the answer, stop and end. Messages are zeroed byte blocks with fields at
 * fixed offsets, so a question nobody answers reads back as 0 or null.
 */
#include "worldactor/weapon/hacktools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "definitions/definitions.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/player/baseplayer.h"

namespace {

// The type of each constant matters as much as its value: hacktools_Put copies sizeof value bytes,
// so a Sub id fills two bytes at offset 0 and a hack state fills four.
constexpr std::uint16_t hacktools_SubHandSlot = 25;
constexpr std::uint16_t hacktools_SubSlotItem = 20;
constexpr std::uint16_t hacktools_SubSkill = 13;
constexpr std::uint16_t hacktools_SubSkillFactor = 138;
constexpr std::uint16_t hacktools_SubToolAction = 177;
constexpr std::uint16_t hacktools_SubGiveItem = 148;
constexpr std::uint16_t hacktools_HackAction = 25;
constexpr std::int32_t hacktools_HackStarted = 1;
constexpr std::int32_t hacktools_HackStopped = 3;

// Copies with memcpy, so the offset need not be aligned. Nothing checks the block's size: the
// caller must keep at + sizeof value inside it.
template <class T>
void hacktools_Put(void* block, std::size_t at, const T& value) {
    std::memcpy(static_cast<BYTE*>(block) + at, &value, sizeof value);
}
// The counterpart of hacktools_Put, with the same duty on the caller to stay inside the block. T
// has to be trivially copyable, as its bytes are overwritten.
template <class T>
T hacktools_Get(const void* block, std::size_t at) {
    T value{};
    std::memcpy(&value, static_cast<const BYTE*>(block) + at, sizeof value);
    return value;
}

// NaN and both infinities become 0, so values read from a block can go into later arithmetic and
// comparisons.
float hacktools_Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

// The id is widened to 64 bits so that signed and unsigned callers can share the check. An int32_t
// of -1 stays negative and gives null, while a uint32_t of 3000000000 stays positive and is looked
// up. Callers must expect null, also when there is no context or world manager.
BASEWORLDACTOR* hacktools_Actor(HOSTCONTEXT* context, std::int64_t id) {
    if (!context || !context->worldManager || id < 0 || id == SINGLEOBJECTWEAPON::NoTarget || id > 0xFFFFFFFFll)
        return nullptr;
    return context->worldManager->GetActor(static_cast<std::uint32_t>(id));
}

}  // namespace

// ---- the blocks

std::vector<std::byte> WriteToolAction(const TOOLACTION& action) {
    // The vector starts zeroed, so the bytes after the kind and, in a repair without a target, the
    // amount and wear stay 0. Any kind other than Repair gets the 16-byte form. The target is
    // stored as a raw address, which means something only inside this process.
    const bool repair = action.kind == TOOLACTION::Repair;
    std::vector<std::byte> out(repair ? TOOLACTION::RepairSize : TOOLACTION::ImplantSize);
    out[0] = static_cast<std::byte>(action.kind);
    hacktools_Put(out.data(), 8, action.target);
    if (repair && action.target) {
        hacktools_Put(out.data(), 16, action.amount);
        hacktools_Put(out.data(), 20, action.wear);
    }
    return out;
}

// The kind byte picks the size needed, and 0 stands for an unknown kind. Extra bytes are accepted
// and ignored. The result is built in a local, so out is untouched when this returns false.
bool ReadToolAction(std::span<const std::byte> bytes, TOOLACTION* out) {
    if (!out || bytes.empty()) return false;
    TOOLACTION action;
    action.kind = static_cast<BYTE>(bytes[0]);
    const std::size_t need = action.kind == TOOLACTION::Implant  ? TOOLACTION::ImplantSize
                             : action.kind == TOOLACTION::Repair ? TOOLACTION::RepairSize
                                                                 : 0;
    if (need == 0 || bytes.size() < need) return false;
    action.target = hacktools_Get<BASEWORLDACTOR*>(bytes.data(), 8);
    if (action.kind == TOOLACTION::Repair) {
        action.amount = hacktools_Finite(hacktools_Get<float>(bytes.data(), 16));
        action.wear = hacktools_Finite(hacktools_Get<float>(bytes.data(), 20));
    }
    *out = action;
    return true;
}

// The fields are placed one by one because the block is packed to 9 bytes, whereas the struct in
// memory is padded after its last byte.
std::vector<std::byte> WriteHackAnswer(const HACKANSWER& answer) {
    std::vector<std::byte> out(HACKANSWER::Size);
    hacktools_Put(out.data(), 0, answer.value);
    hacktools_Put(out.data(), 4, answer.targetId);
    out[8] = static_cast<std::byte>(answer.difficulty);
    return out;
}

// The size must match exactly, unlike in ReadToolAction. A refused block leaves out as it was.
bool ReadHackAnswer(std::span<const std::byte> bytes, HACKANSWER* out) {
    if (!out || bytes.size() != HACKANSWER::Size) return false;
    out->value = hacktools_Finite(hacktools_Get<float>(bytes.data(), 0));
    out->targetId = hacktools_Get<std::int32_t>(bytes.data(), 4);
    out->difficulty = static_cast<BYTE>(bytes[8]);
    return true;
}

// ---- what the tools ask their owner

namespace toolmsg {

bool AimTargetOf(PLAYER* owner, std::int32_t* target) {
    // Preset to NoTarget, so an owner that accepts the message without filling it in reports no
    // target rather than actor 0.
    std::int32_t answer = static_cast<std::int32_t>(SINGLEOBJECTWEAPON::NoTarget);
    if (!owner || !owner->ProcessMessage(AimTarget, sizeof answer, &answer)) return false;
    *target = answer;
    return true;
}

// The index goes in at offset 4 and the value comes back at offset 12 of the same block.
std::int32_t SubSkill(PLAYER* owner, std::int32_t index) {
    BYTE block[20]{};
    hacktools_Put(block, 0, hacktools_SubSkill);
    hacktools_Put(block, 4, index);
    if (!owner || !owner->ProcessMessage(CharSystem, sizeof block, block)) return 0;
    return hacktools_Get<std::int32_t>(block, 12);
}

// Here the argument is 16 bits at offset 2, not 32 bits at offset 4 as in SubSkill, and the float
// answer lies at offset 16.
float SkillFactor(PLAYER* owner, std::uint16_t action) {
    BYTE block[24]{};
    hacktools_Put(block, 0, hacktools_SubSkillFactor);
    hacktools_Put(block, 2, action);
    if (!owner || !owner->ProcessMessage(CharSystem, sizeof block, block)) return 0.0f;
    return hacktools_Finite(hacktools_Get<float>(block, 16));
}

// The block carries only the address and length of the action's bytes. They belong to a local
// vector, so they are valid just for the duration of ProcessMessage.
void SendToolAction(PLAYER* owner, const TOOLACTION& action) {
    if (!owner) return;
    std::vector<std::byte> bytes = WriteToolAction(action);
    BYTE block[24]{};
    hacktools_Put(block, 0, hacktools_SubToolAction);
    hacktools_Put(block, 8, static_cast<void*>(bytes.data()));
    hacktools_Put(block, 16, static_cast<std::uint16_t>(bytes.size()));
    owner->ProcessMessage(CharSystem, sizeof block, block);
}

std::int32_t GiveItem(BASEWORLDACTOR* ownerActor, void* item) {
    if (!ownerActor || !item) return 0;
    BYTE block[16]{};
    hacktools_Put(block, 0, hacktools_SubGiveItem);
    hacktools_Put(block, 8, item);
    return ownerActor->ProcessMessage(CharSystem, sizeof block, block);
}

float Distance(const kvVector3& a, const kvVector3& b) {
    const float x = a.X - b.X, y = a.Y - b.Y, z = a.Z - b.Z;
    return std::sqrt(x * x + y * y + z * z);
}

}  // namespace toolmsg

// ---- HACKTOOL

HACKTOOL::HACKTOOL(HOSTCONTEXT* context, void* owner, float)
    : STREAMUSEITEM(TypeId, context, static_cast<PLAYER*>(owner)) {
    // Works out to 1.2, -3.6 and -6.4.
    fpsOffset = {6.0f * 0.2f, -18.0f * 0.2f, -32.0f * 0.2f};
    holdOffset = {0, 0, 0};
    SetView(true);
    extension = Extension;
}

// With skill 50 and difficulty 52 the gap is 2, the penalty 16 and the result 52 - 128 + 16 = -60.
// At difficulty 60 the penalty is 10000 and the cap of 128 applies. With enough skill only
// difficulty - 128 remains. OnToolMessage can pass a gap of up to 510, whose fourth power is about
// 6.8e10, hence the 64-bit sum that is capped before it is narrowed.
std::int32_t HACKTOOL::Attack(std::int32_t skill, std::int32_t difficulty) {
    std::int64_t penalty = 0;
    if (skill < difficulty) {
        const std::int64_t gap = static_cast<std::int64_t>(difficulty) - skill;
        penalty = gap * gap * gap * gap;
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(128, difficulty - 128 + penalty));
}

// Calls SINGLEOBJECTWEAPON directly, passing over any override in the classes between.
void HACKTOOL::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    SINGLEOBJECTWEAPON::UpdateGfx(time, dt, viewPosition, viewAngles);
}

// More than a question: since Use is empty, a successful check is what starts the hack, by telling
// the owner and storing the target. A failed level check shows the player the level needed.
bool HACKTOOL::CanUse(float time, const kvVector3& origin, const kvVector3&, std::uint32_t target) {
    if (context && context->isClient && !context->isServer) {
        // The mirrored side only paces the attempts; the other side checks them.
        if (std::fabs(time - lastAttemptTime) < MirroredGap) return false;
        // Only an accepted attempt moves the clock. After one at 10.0, a try at 12.0 is refused
        // and does not lengthen the wait, so 13.0 passes.
        lastAttemptTime = time;
        return true;
    }
    if (running || target == NoTarget) return false;
    BASEWORLDACTOR* actor = hacktools_Actor(context, target);
    if (!actor || toolmsg::Distance(actor->GetPosition(), origin) > Reach) return false;
    // The owner actor goes in at offset 0 and the difficulty comes back as one byte at offset 8,
    // so it lies between 0 and 255.
    BYTE query[toolmsg::HackableSize]{};
    hacktools_Put(query, 0, static_cast<void*>(ownerActor));
    if (!actor->ProcessMessage(toolmsg::Hackable, sizeof query, query)) return false;
    const std::int32_t difficulty = query[8];

    // The level is the higher of BaseLevel and the tech level of the item in the hand slot. It
    // takes two questions: which slot is in hand, then which item lies there.
    std::int32_t level = BaseLevel;
    if (ownerActor) {
        BYTE slot[8]{};
        hacktools_Put(slot, 0, hacktools_SubHandSlot);
        // Preset to -1, so an unanswered question reads as no slot and the item is not asked for.
        hacktools_Put(slot, 4, std::int32_t{-1});
        ownerActor->ProcessMessage(toolmsg::CharSystem, sizeof slot, slot);
        const auto hand = hacktools_Get<std::int32_t>(slot, 4);
        if (hand >= 0) {
            BYTE item[24]{};
            hacktools_Put(item, 0, hacktools_SubSlotItem);
            hacktools_Put(item, 4, hand);
            ownerActor->ProcessMessage(toolmsg::CharSystem, sizeof item, item);
            if (const auto* record = hacktools_Get<const CS_BASEITEMDATA*>(item, 8))
                if (const Def::Item* row = FindItemDef(record->GetType())) level = std::max(level, row->TechLevel);
        }
    }

    // The level must be twice the difficulty, so the base level of 30 copes with difficulty 15 at
    // most. From MasterLevel on, difficulty no longer matters.
    if (level >= MasterLevel || level >= 2 * difficulty) {
        BYTE started[12]{};
        hacktools_Put(started, 0, hacktools_HackStarted);
        hacktools_Put(started, 4, static_cast<std::int32_t>(target));
        started[8] = static_cast<BYTE>(difficulty);
        if (ownerActor) ownerActor->ProcessMessage(toolmsg::HackState, sizeof started, started);
        if (context && !context->isServer && !context->isClient && fpsModel)
            fpsModel->SwitchMotionsByName(0, "IDLE", time, true);
        // Update compares the owner's aim with this id to decide whether the hack goes on.
        shotTarget = static_cast<std::int32_t>(target);
        return true;
    }
    // Difficulty 40 shows "80"; difficulty 100 shows "150", as MasterLevel is enough for anything.
    // The string needs a name because the block holds only its pointer, which has to outlive the
    // ProcessMessage call.
    const std::string needed = std::to_string(std::min(2 * difficulty, MasterLevel));
    const char* empty = "";
    BYTE text[24]{};
    hacktools_Put(text, 0, LevelText);
    hacktools_Put(text, 8, needed.c_str());
    hacktools_Put(text, 16, empty);
    if (ownerActor) ownerActor->ProcessMessage(toolmsg::ShowText, sizeof text, text);
    return false;
}

bool HACKTOOL::Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) {
    // Taken before the base update, so a run that ends anywhere in this call puts the model back
    // to its idle motion once.
    const bool wasRunning = running != 0;
    STREAMUSEITEM::Update(time, dt, ownerPosition, ownerAngles);
    std::int32_t aim = 0;
    // If the owner gives no aim target, the run is left alone.
    if (running && toolmsg::AimTargetOf(owner, &aim)) {
        BASEWORLDACTOR* actor = hacktools_Actor(context, shotTarget);
        // The distance is measured only when the actor is found; otherwise a changed aim alone
        // stops the run.
        if (aim != shotTarget || (actor && toolmsg::Distance(actor->GetPosition(), ownerPosition) > Reach)) {
            // The server ends its own run without a message; elsewhere the stop is also sent. Both
            // then clear the same two fields.
            if (!(context && context->isServer)) SendToolMessage(KindStop, {});
            remainingTime = 0.0f;
            running = 0;
        }
    }
    if (wasRunning && !running && fpsModel) fpsModel->SwitchMotionsByName(0, "IDLE", time, true);
    return true;
}

// A tool message counts as handled even when it cannot be read, so a malformed one is dropped here
// and not offered to the base class.
std::int32_t HACKTOOL::HandleMessage(std::uint32_t id, std::int32_t size, void* data) {
    if (id != TOOLMESSAGE::Code) return USEITEM::HandleMessage(id, size, data);
    TOOLMESSAGE message;
    if (ReadToolMessage(data, size, &message)) OnToolMessage(message.kind, ToolMessagePayload(message));
    return 1;
}

void HACKTOOL::OnToolMessage(BYTE kind, std::span<const std::byte> payload) {
    const bool server = context && context->isServer;
    switch (kind) {
    case KindEnded:
    case KindRelayEnd: {
        // Both kinds carry one 4-byte actor id. The length is checked before the copy, which would
        // otherwise read past a short payload.
        if (payload.size() != 4) {
            Log("HACKTOOL : tool message %d of %zu bytes ignored", kind, payload.size());
            return;
        }
        std::int32_t id = 0;
        std::memcpy(&id, payload.data(), sizeof id);
        // The relay passes the same four bytes on as KindEnded and does not touch the actor
        // itself.
        if (kind == KindRelayEnd) {
            SendToolMessage(KindEnded, payload);
            return;
        }
        if (BASEWORLDACTOR* actor = hacktools_Actor(context, id)) actor->ProcessMessage(toolmsg::HackEnded, 0, nullptr);
        return;
    }
    case KindStop: {
        remainingTime = 0.0f;
        running = 0;
        // The server passes the stop on and leaves its owner alone; on the other side the owner is
        // told that the hack has stopped.
        if (server) {
            SendToolMessage(KindStop, {});
            return;
        }
        BYTE stopped[12]{};
        hacktools_Put(stopped, 0, hacktools_HackStopped);
        if (owner) owner->ProcessMessage(toolmsg::HackState, sizeof stopped, stopped);
        return;
    }
    case KindAnswer: {
        HACKANSWER answer;
        if (!ReadHackAnswer(payload, &answer)) {
            Log("HACKTOOL : tool message %d of %zu bytes ignored", kind, payload.size());
            return;
        }
        // The answer is the authority's to give and the player's side's to take.
        if (server) {
            Log("HACKTOOL : tool message %d ignored on the server", kind);
            return;
        }
        BASEWORLDACTOR* actor = hacktools_Actor(context, answer.targetId);
        if (!actor) return;
        const std::int32_t d = answer.difficulty;
        // Difficulty 0 needs no game: the target is told at once that the hack has ended.
        if (d == 0) {
            actor->ProcessMessage(toolmsg::HackEnded, 0, nullptr);
            return;
        }
        const float f = toolmsg::SkillFactor(owner, hacktools_HackAction);
        // The random part runs from -0.10 to +0.09. With a factor of 0.5 the roll lies between
        // 0.40 and 0.59, which times 127 truncates to 50 to 74, so difficulty 60 succeeds on some
        // rolls and difficulty 75 on none.
        const double roll = (static_cast<double>(crt::rand() % 20) - 10.0) / 100.0 + f;
        success = std::trunc(roll * 127.0) >= d ? 1 : 0;
        // A factor far out of range would not fit the whole skill.
        const auto s = static_cast<std::int32_t>(std::clamp(f * 255.0f, -255.0f, 255.0f));
        // The whole skill is on a 255 scale, not the 127 of the roll: a factor of 0.5 gives 127,
        // and against difficulty 60 an attack of -68.
        const auto a = static_cast<float>(Attack(s, d));
        HACKGAMESTART start;
        start.attack = a;
        start.value = answer.value;
        start.attackAgain = a;
        start.skill = static_cast<float>(s - 128);
        start.targetId = shotTarget;
        if (context && context->host) context->host->Receive(HACKGAMESTART::Code, sizeof start, &start);
        return;
    }
    default: return;
    }
}

// ---- IMPLANTTOOL

IMPLANTTOOL::IMPLANTTOOL(HOSTCONTEXT* context, void* owner, float)
    : USEITEM(TypeId, context, static_cast<PLAYER*>(owner)) {
    holdOffset = {0, 0, 0};
    SetView(true);
}

// The gap test is negated so that a time that is not a number refuses too. Both bits of NeededType
// must be set: a mask of 0x04 alone fails. The clock is moved by Use, so asking repeatedly costs
// nothing.
bool IMPLANTTOOL::CanUse(float time, const kvVector3& origin, const kvVector3&, std::uint32_t target) {
    if (!(std::fabs(time - lastTriggerTime) > Gap) || target == NoTarget) return false;
    BASEWORLDACTOR* actor = hacktools_Actor(context, target);
    return actor && (actor->GetTypeMask() & NeededType) == NeededType &&
           toolmsg::Distance(actor->GetPosition(), origin) < Reach;
}

// Off the server only the clock moves. On the server a missing or unsuitable target returns before
// that, so the failed use does not start a new gap.
void IMPLANTTOOL::Use(float time, float, const kvTransform&, std::uint32_t target) {
    if (context && context->isServer) {
        BASEWORLDACTOR* actor = target != NoTarget ? hacktools_Actor(context, target) : nullptr;
        if (!actor || (actor->GetTypeMask() & NeededType) != NeededType) return;
        TOOLACTION action;
        action.kind = TOOLACTION::Implant;
        action.target = actor;
        toolmsg::SendToolAction(owner, action);
    }
    lastTriggerTime = time;
}

// ---- REPAIRTOOL

REPAIRTOOL::REPAIRTOOL(HOSTCONTEXT* context, void* owner, float)
    : USEITEM(TypeId, context, static_cast<PLAYER*>(owner)) {
    holdOffset = {0, 0, 0};
    SetView(true);
}

std::int32_t REPAIRTOOL::RepairValue() const { return toolmsg::SubSkill(owner, RepairSkill); }

namespace {

// The vehicle's repair level; false when the actor is no vehicle.
bool hacktools_VehicleLevel(BASEWORLDACTOR* actor, std::int32_t* level) {
    // The level is a single byte inside the larger answer, and is written out only when the actor
    // answered.
    BYTE answer[toolmsg::VehicleSize]{};
    if (!actor->ProcessMessage(toolmsg::Vehicle, sizeof answer, answer)) return false;
    *level = answer[toolmsg::VehicleLevelAt];
    return true;
}

}  // namespace

// Skill is checked before reach, so a refusal for lack of skill comes at any distance. Success
// also sets the ammunition the coming Use will cost: level 0 costs 1, level 30 costs 60, and from
// level 50 on it is 100.
bool REPAIRTOOL::CanUse(float time, const kvVector3& origin, const kvVector3&, std::uint32_t target) {
    if (!(std::fabs(time - lastTriggerTime) > Gap) || target == NoTarget) return false;
    BASEWORLDACTOR* actor = hacktools_Actor(context, target);
    std::int32_t level = 0;
    if (!actor || !hacktools_VehicleLevel(actor, &level)) return false;
    if (RepairValue() < level) {
        // A repair action without a target is the refusal. Moving the clock afterwards spaces
        // refusals by the gap, where they would otherwise be sent on each check.
        TOOLACTION refused;
        refused.kind = TOOLACTION::Repair;
        toolmsg::SendToolAction(owner, refused);
        lastTriggerTime = time;
        return false;
    }
    if (!(toolmsg::Distance(actor->GetPosition(), origin) < Reach)) return false;
    // The repair costs ammunition by the vehicle's level.
    stats->ammoUse = std::clamp(2 * level, 1, 100);
    return true;
}

// Level and skill are asked again here, since CanUse keeps neither. Apart from a missing actor,
// the clock moves even if nothing was repaired.
void REPAIRTOOL::Use(float time, float, const kvTransform&, std::uint32_t target) {
    if (context && context->isServer) {
        BASEWORLDACTOR* actor = target != NoTarget ? hacktools_Actor(context, target) : nullptr;
        if (!actor) return;
        std::int32_t level = 0;
        if (hacktools_VehicleLevel(actor, &level)) {
            const std::int32_t skill = RepairValue();
            std::int32_t condition[2]{};
            if (skill >= level && actor->ProcessMessage(toolmsg::Condition, sizeof condition, condition)) {
                TOOLACTION action;
                action.kind = TOOLACTION::Repair;
                action.target = actor;
                // The amount is 5 percent of the second condition value, scaled by skill: 1000
                // with skill 80 gives 40.
                action.amount = static_cast<float>(condition[1]) * 0.05f * static_cast<float>(skill) / 100.0f;
                // Skill above the level lowers the wear: 80 against 50 gives 1 - 30 / 150 = 0.8.
                // The cap keeps it from falling below 0.05, and as skill is at least the level
                // here, it does not exceed 1.
                action.wear = 1.0f - std::min(0.95f, static_cast<float>(skill - level) / 150.0f);
                toolmsg::SendToolAction(owner, action);
            }
        }
    }
    lastTriggerTime = time;
}

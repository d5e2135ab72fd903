// Damage and death: whether a damage counts (applier, line of sight, hit zone), its
// scaling by zone, settings, effects and resistances, the notifications it sends to the
// player's own message operation, push, hit effects and sound; and dying.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "definitions/gameplaysettings.h"
#include "definitions/textrscmgr.h"
#include "engine/Engine/angles.h"
#include "engine/Engine/genmgr.h"
#include "engine/Engine/vecmath.h"
#include "engine/World/collision.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/componentfactory.h"
#include "fx/worldgfx.h"
#include "gamebase/worldmgr.h"
#include "base/csection.h"
#include "worldactor/weapon/weapon.h"
#include "host/basefunc.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "kelvara/baseclient.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "platform/win32/kernel.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/playertempeffect.h"
#include "worldactor/shot/resistanceinfo.h"

namespace {

constexpr std::uint32_t baseplayer_damage_MsgDroneQuery = 12000;
constexpr std::uint32_t baseplayer_damage_MsgOwner = 8026;
constexpr std::uint32_t baseplayer_damage_MsgCharacter = 42;
constexpr std::uint32_t baseplayer_damage_MsgSeat = 8025;
constexpr std::uint32_t baseplayer_damage_MsgName = 1001;
constexpr std::uint32_t baseplayer_damage_MsgNotify = 46;
constexpr std::uint32_t baseplayer_damage_MsgStartEffect = 47;
constexpr std::uint32_t baseplayer_damage_MsgCharSys = 108;
constexpr std::uint32_t baseplayer_damage_MsgScoreId = 147;
constexpr std::uint32_t baseplayer_damage_MsgHostStats = 1;
constexpr const char* baseplayer_damage_Unknown = "BASEPLAYER::VerifyDamageInfo() - Failed! Reason is unknown!\n";

// One matching bit is enough, and a null actor has none, so callers may pass an absent applier.
bool baseplayer_damage_Has(const BASEWORLDACTOR* actor, std::uint16_t bits) {
    return actor && (actor->GetTypeMask() & bits) != 0;
}

// Copied bytewise because fields may sit at unaligned offsets, such as the score id at byte 2 of
// the message in Die.
void baseplayer_damage_Put32(BYTE* at, std::int32_t value) { std::memcpy(at, &value, 4); }
void baseplayer_damage_PutF(BYTE* at, float value) { std::memcpy(at, &value, 4); }
void baseplayer_damage_Put16(BYTE* at, std::uint16_t value) { std::memcpy(at, &value, 2); }

std::int32_t baseplayer_damage_Trunc(float value) {
    // NaN is the one value unequal to itself. It is caught first, because neither the clamp nor
    // the cast gives a usable number for it.
    if (!(value == value)) return 0;
    // The bound is the largest float below 2^31; casting anything beyond the integer's range is
    // undefined. The cast cuts towards zero, so -12.7 becomes -12.
    return static_cast<std::int32_t>(std::clamp(value, -2147483520.0f, 2147483520.0f));
}

// The applier's name (message 1001 answers a text pointer); empty without one.
std::string baseplayer_damage_Name(BASEWORLDACTOR* actor) {
    if (!actor) return {};
    const char* name = nullptr;
    if (!actor->ProcessMessage(baseplayer_damage_MsgName, sizeof name, &name) || !name) return {};
    // At most 63 characters, so that with its terminator the name fits the 64 bytes set aside for
    // it in the host's record.
    return std::string(name, strnlen(name, 63));
}

// The trace skips the target's own body: it starts inside it.
std::int32_t baseplayer_damage_Filter(kvWorld_Model*, kvActor* actor, void* self) {
    // The user data is compared as a raw address, so the caller must pass its BASEWORLDACTOR
    // pointer and not one to the derived class.
    return actor && kvActor_GetUserData(actor) == self ? 0 : 1;
}

// The 40-byte record of the blood splash.
struct baseplayer_damage_Blood {
    // The two pointers are borrowed. The direction points at a local of the function that fills
    // the record, so it holds only until that function returns.
    float colour[4];
    const kvVector3* point;
    const kvVector3* direction;
    float size;
    float pad;
};
// Holds with 8-byte pointers: 16 bytes of colour, 16 of pointers and 8 for the last two floats.
static_assert(sizeof(baseplayer_damage_Blood) == 40);

void baseplayer_damage_Splash(HOSTCONTEXT* context, float time, const kvVector3& point, const kvVector3& direction,
                              float size, BYTE bloodKind) {
    static constexpr float colours[4][4] = {
        {128, 0, 0, 255}, {0, 0, 0, 255}, {128, 255, 128, 255}, {255, 255, 60, 255}};
    // Kinds above 3 have no row in the colour table, so they make no splash.
    if (bloodKind > 3 || !context->worldManager) return;
    baseplayer_damage_Blood record{};
    // Each colour channel is shifted a little at random: a draw of 25 gives 4 - 10 = -6, so 128
    // becomes 122. The clamp keeps channels near 0 or 255 in range, and alpha is left out of it.
    for (int i = 0; i < 3; ++i)
        record.colour[i] = std::clamp(colours[bloodKind][i] + static_cast<float>(RandomInt() % 21 - 10), 0.0f, 255.0f);
    record.colour[3] = colours[bloodKind][3];
    const kvVector3 towards{direction.X * 100.0f, direction.Y * 100.0f, direction.Z * 100.0f};
    record.point = &point;
    record.direction = &towards;
    record.size = size;
    COMPONENT* made = CreateComponent(GetComponentFactory(), context, 7, 65558, 0, sizeof record,
                                      reinterpret_cast<const std::byte*>(&record), time);
    // The cast gives null both when nothing was made and when the component is of another type.
    // Deleting covers both, as deleting null does nothing.
    auto* effect = dynamic_cast<WORLDGFX*>(made);
    if (!effect) {
        delete made;
        return;
    }
    // A world that shows no effects refuses it, and then nobody else would free it.
    if (!context->worldManager->AddWorldGfx(effect, false)) delete made;
}

}  // namespace

// ---- the checks

bool BASEPLAYER::GetHitZone(DAMAGEINFO* damage, BYTE* zone) {
    if (!damage || !zone) return false;
    // Damage the player does to itself counts as a torso hit whatever its type, with no height
    // check.
    if (damage->Applier == this) {
        *zone = ZoneTorso;
        return true;
    }
    OBJECTLOG* log = playerLog.get();
    if (damage->DamageType == DAMAGEINFO::TypeDirect || damage->DamageType == DAMAGEINFO::TypeCollision) {
        // Height counts in steps of 3 units, so 50 means 150 units up the body.
        const float e = 3.0f * static_cast<float>(damage->Height);
        const float height = boxMax.Y - boxMin.Y;
        // A hit may lie up to 25 units outside the box. For a body 180 high, anything from 205 up
        // misses and the damage is refused.
        if (!(e > -25.0f && e < height + 25.0f)) {
            OutputDebugStringA("BASECTRLPLAYER::VerifyDamageInfo() - Failed! Damage type is collision or direct but "
                               "verification of hitzone failed.\n");
            return false;
        }
        const char* name;
        // For a body 180 high the head starts above 157.5 and the torso at 90. Height 50 gives
        // 150, the torso; 55 gives 165, the head; 20 gives 60, the legs.
        if (e > height * 7.0f / 8.0f) {
            *zone = ZoneHead;
            name = "HEAD";
        } else if (e >= height * 4.0f / 8.0f) {
            *zone = ZoneTorso;
            name = "TORSO";
        } else {
            *zone = ZoneLegs;
            name = "LEGS";
        }
        if (log) log->Write(true, "Local Player: HitZone verification result %s", name);
        return true;
    }
    if (damage->DamageType == DAMAGEINFO::TypeArea) {
        if (log) log->Write(true, "Local Player: HitZone verification result ALL");
        *zone = ZoneAll;
    }
    // Other damage types leave the zone as the caller set it, so the caller has to fill it in
    // beforehand, as ApplyDamage does with ZoneAll.
    return true;
}

bool BASEPLAYER::VerifyDamageInfo(DAMAGEINFO* damage) {
    if (!damage) return false;
    BASEWORLDACTOR* applier = damage->Applier;
    // The player's own damage counts without any further check.
    if (applier == this) return true;
    const bool selfVehicle = baseplayer_damage_Has(this, WATYPE_VEHICLE);
    bool valid = true;
    bool askApplier = false;  // the applier's own answer decides
    bool vehicleRule = false;
    // Decides which rule applies. Aggressive damage to a vehicle needs an applier to question;
    // without an applier other damage counts as it is; and a vehicle as applier starts out refused
    // until the vehicle rule below accepts it.
    if (damage->IsAggressive && selfVehicle) {
        if (!applier) return false;
        askApplier = true;
    } else if (!applier) {
        valid = true;
    } else if (selfVehicle) {
        askApplier = true;
    } else if (baseplayer_damage_Has(applier, WATYPE_VEHICLE)) {
        valid = false;
        vehicleRule = true;
    }

    if (askApplier) {
        // Damage that isn't aggressive passes without a question to the applier.
        if (!damage->IsAggressive) {
            valid = true;
        } else {
            BYTE drone = 0;
            // An applier that answers this query is judged by it alone: it must report a nonzero
            // byte and name this very player as its owner. The character record is asked for only
            // when the query goes unanswered.
            if (applier->ProcessMessage(baseplayer_damage_MsgDroneQuery, 1, &drone)) {
                void* owner = nullptr;
                valid = drone != 0 && applier->ProcessMessage(baseplayer_damage_MsgOwner, sizeof owner, &owner) &&
                        owner == static_cast<BASEWORLDACTOR*>(this);
            } else {
                BYTE record[20] = {};
                std::int32_t number = 0;
                const bool answered = applier->ProcessMessage(baseplayer_damage_MsgCharacter, sizeof record, record);
                std::memcpy(&number, record + 8, 4);
                // The applier must have answered with a positive number at byte 8, a zero at byte
                // 16 and something other than 3 or 4 at byte 17.
                valid = answered && number > 0 && record[16] == 0 && record[17] != 3 && record[17] != 4;
            }
        }
        vehicleRule = true;
    }

    if (vehicleRule) {
        BYTE record[20] = {};
        // When the applier is a vehicle, this player's own answers override the result so far:
        // answering the character message and then the owner message refuses the damage, answering
        // only the first accepts it.
        if (baseplayer_damage_Has(applier, WATYPE_VEHICLE) &&
            ProcessMessage(baseplayer_damage_MsgCharacter, sizeof record, record)) {
            void* seat = nullptr;
            // Only whether the message is answered counts; the pointer it returns isn't looked at.
            if (ProcessMessage(baseplayer_damage_MsgOwner, sizeof seat, &seat)) {
                OutputDebugStringA(baseplayer_damage_Unknown);
                return false;
            }
            valid = true;
        } else if (!valid) {
            OutputDebugStringA(baseplayer_damage_Unknown);
            return false;
        }
    }

    // The line of sight between the two, unless the damage is exempt from it.
    const bool lineChecked = applier && damage->DamageType != DAMAGEINFO::TypeOverTime &&
                             damage->DamageCause != 5 && damage->DamageCause != 6;
    bool failed = !valid;
    if (lineChecked && valid) {
        kvWorld* world = GetEngineWorld();
        const kvVector3& at = applier->GetPosition();
        // Both ends are raised 30 units above the positions, so that the line doesn't run along
        // the ground.
        const kvVector3 from{position.X, position.Y + 30.0f, position.Z};
        const kvVector3 to{at.X, at.Y + 30.0f, at.Z};
        kvCollisionInfo hit{};
        // With no world to trace in, or nothing hit on the way, the earlier result stands.
        if (!world || !kvWorld_Collision(world, nullptr, nullptr, &from, &to, 67, 6, 1, &baseplayer_damage_Filter,
                                         static_cast<BASEWORLDACTOR*>(this), &hit))
            return valid;
        OutputDebugStringA(hit.Actor ? "BASEPLAYER: Damage verification result: ACTOR\n"
                                     : "BASEPLAYER: Damage verification result: MODELL\n");
        BASEWORLDACTOR* blocker = MOVINGOBJECT::OwnerOf(hit.Model, hit.Actor);
        // What was hit blocks only if it belongs to a world actor other than the applier and that
        // actor's type is allowed to block. A hit without an owner lets the damage through.
        if (!blocker || blocker == applier || baseplayer_damage_Has(blocker, WATYPE_NEVERBLOCKS)) return valid;
        // Behind the blocker: only a rider whose own vehicle was hit, or a blocker no taller
        // than the applier, lets it through.
        // The answer is the seat actor's id at byte 4, 0 while standing.
        BYTE query[8] = {25};
        std::uint32_t seatId = 0;
        if (applier->ProcessMessage(baseplayer_damage_MsgSeat, sizeof query, query)) std::memcpy(&seatId, query + 4, 4);
        // An applier seated on something other than the blocker is refused at once. One who is
        // standing, or seated on the blocker itself, goes on to the height comparison.
        if (seatId != 0 && seatId != blocker->GetId()) {
            OutputDebugStringA("BASEPLAYER::VerifyDamageInfo() - Failed! Applier uses a vehicle.\n");
            OutputDebugStringA("BASEPLAYER::VerifyDamageInfo() - Failed! Vehicle isn't used.\n");
            failed = true;
        } else {
            kvVector3 *blockerMin = nullptr, *blockerMax = nullptr, *applierMin = nullptr, *applierMax = nullptr;
            blocker->GetBounds(&blockerMin, &blockerMax);
            applier->GetBounds(&applierMin, &applierMax);
            // The bounds are relative to the actor, so its position is added; without bounds the
            // position alone is the top. A blocker at 100 with a box top of 80 reaches 180 and
            // stops an applier whose top is 170, but not one at 180.
            const float blockerTop = blocker->GetPosition().Y + (blockerMax ? blockerMax->Y : 0.0f);
            const float applierTop = at.Y + (applierMax ? applierMax->Y : 0.0f);
            if (blockerTop > applierTop) {
                OutputDebugStringA(
                    "BASEPLAYER::VerifyDamageInfo() - Failed! Applier stands behind a big barrier or sth..\n");
                failed = true;
            } else {
                return valid;
            }
        }
    } else if (!failed) {
        return true;
    }

    if (playerLog)
        playerLog->Write(true, "Verification failed - Damage ignored!");
    else
        OutputDebugStringA("BASEPLAYER: Verification has found a blocking actor - Damage will be ignored!\n");
    return false;
}

// ---- applying

bool BASEPLAYER::GetDamageModifiers(float time, DAMAGEINFO* damage, float modifiers[8]) {
    bool first = true;
    bool took = false;
    // The list's head is an anchor and not an effect, so the walk starts at the node after it.
    for (LIST* node = tempEffects.next; node; node = node->next) {
        auto* effect = static_cast<PLAYERTEMPEFFECT*>(node);
        if (!(effect->EffectFlags & PLAYERTEMPEFFECT::FlagModifyDamage)) continue;
        // The array is reset only once an effect of this kind turns up. Without one it is left
        // untouched, so the caller has to start it at 1.
        if (first) {
            std::fill(modifiers, modifiers + 8, 1.0f);
            first = false;
        }
        // The call stands before the "or", so every such effect gets its turn even after an
        // earlier one has answered true.
        took = effect->ModifyDamage(damage, time, modifiers) || took;
    }
    return took;
}

bool BASEPLAYER::ApplyDamage(float time, DAMAGEINFO* damage, float factor, const kvVector3* push, float strength) {
    // False means that the damage was ignored: up to the end of the zone check nothing has been
    // sent or changed.
    if (!damage || !VerifyDamageInfo(damage)) return false;
    // Set beforehand, because GetHitZone leaves the zone alone for some damage types.
    BYTE zone = ZoneAll;
    if (!GetHitZone(damage, &zone)) return false;
    BASEWORLDACTOR* applier = damage->Applier;
    const bool byOther = applier && applier != this;
    // The settings multiply up: an aggressive hit by one human on another, with settings of 0.5
    // here and 2 for the head, ends at the factor it came with.
    if (damage->IsAggressive && byOther && baseplayer_damage_Has(applier, WATYPE_HUMAN) &&
        baseplayer_damage_Has(this, WATYPE_HUMAN))
        factor *= GPS::Entry50.Get(1.0f);
    // Zones matter only for damage by someone else. A hit on all zones shares the torso's setting.
    if (byOther) {
        if (zone == ZoneHead)
            factor *= GPS::Entry268.Get(1.0f);
        else if (zone == ZoneLegs)
            factor *= GPS::Entry270.Get(1.0f);
        else
            factor *= GPS::Entry269.Get(1.0f);
    }

    float modifiers[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // The modifiers are applied only if the damage has no applier or this player isn't human; in
    // other cases the factor stays as the settings left it.
    const bool modified = GetDamageModifiers(time, damage, modifiers);
    const BYTE notHuman = baseplayer_damage_Has(applier, WATYPE_HUMAN) ? 0 : 1;
    float remaining = 0.0f, origin = 0.0f;
    for (int i = 0; i < damage->EnergyCount && i < DAMAGEINFO::MaxEntries; ++i) {
        const DamageEnergy& entry = damage->Energies[static_cast<std::size_t>(i)];
        // The product carries over to the entries after this one.
        if (modified && (!applier || !baseplayer_damage_Has(this, WATYPE_HUMAN)) && entry.kind < 8)
            factor *= modifiers[entry.kind];
        // Skipped only after the factor was updated, so an entry of kind 7 does no damage itself
        // but can still scale the entries after it.
        if (entry.kind > 6) continue;
        const float raw = entry.amount * factor;
        float resisted = raw;
        if (entry.amount != 0.0f && resistances) resisted = resistances->AbsorbDamage(entry.kind, raw, ZoneAll);
        BYTE note[8];
        // Damage is sent as a negative change and cut to a whole number per entry: 12.7 goes out
        // as -12, while the sums below keep the fraction.
        baseplayer_damage_Put32(note, baseplayer_damage_Trunc(-resisted));
        note[4] = notHuman;
        note[5] = damage->NoImpact;
        note[6] = 0;  // a flag no damage record sets
        note[7] = entry.kind;
        ProcessMessage(baseplayer_damage_MsgNotify, sizeof note, note);
        remaining += resisted;
        origin += raw;
        if (context && context->host) {
            // Zeroed on creation, so the bytes between the fields go out as 0. It holds the amount
            // before resistances, and lives on the heap because the receiver may keep it.
            auto* stats = new BYTE[80]();
            stats[0] = entry.kind;
            baseplayer_damage_PutF(stats + 4, raw);
            stats[8] = static_cast<BYTE>(entry.reserved);
            const std::string name = baseplayer_damage_Name(applier);
            // The name takes bytes 12 to 75 at most: 63 characters and the terminator end just
            // before the byte set at 76.
            std::memcpy(stats + 12, name.c_str(), name.size() + 1);
            stats[76] = 1;
            // The host owns a record it takes; one it leaves is ours to free.
            if (!static_cast<LOCALRECEIVER*>(context->host)->Receive(baseplayer_damage_MsgHostStats, 80, stats))
                delete[] stats;
        }
    }

    if (playerLog && applier) {
        const std::string name = baseplayer_damage_Name(applier);
        playerLog->Write(true, "Damaged by %s!", name.c_str());
        // The part the resistances took: 50 before and 40 after gives 20 percent. An origin of 0
        // would divide by zero and is shown as 0.
        const float share = origin != 0.0f ? 100.0f - remaining / origin * 100.0f : 0.0f;
        playerLog->Write(false, "Origin: %i, Remaining: %i (%0.3f Resistance)\n", baseplayer_damage_Trunc(origin),
                         baseplayer_damage_Trunc(remaining), static_cast<double>(share));
    }
    // Runs whether or not the damage has an impact, before the two cases part below.
    ApplyDamageEffects(damage, applier, factor);

    if (!damage->NoImpact) {
        // Compared by size, so a negative total counts too. Totals of 0.1 or less give no push, no
        // hit effect and no sound.
        if (std::fabs(remaining) > 0.1f) {
            kvVector3 direction{0, 0, 0};
            if (push && strength > 0.01f) {
                const float length = std::sqrt(push->X * push->X + push->Y * push->Y + push->Z * push->Z);
                // A push of zero length has no direction and would divide by zero, so the
                // direction stays zero.
                if (length > 0.0f) direction = kvVector3{push->X / length, push->Y / length, push->Z / length};
                direction = kvVector3{std::clamp(direction.X, -20.0f, 20.0f), std::clamp(direction.Y, -20.0f, 20.0f),
                                      std::clamp(direction.Z, -20.0f, 20.0f)};
                // The push gives only the direction; strength is the speed added. A push of (3, 0,
                // 4) with strength 10 adds (6, 0, 8).
                velocity = kvVector3{velocity.X + direction.X * strength, velocity.Y + direction.Y * strength,
                                     velocity.Z + direction.Z * strength};
                ResetMoveState();
            }
            if (EffectsOn()) {
                // The ratio is the share that got past the resistances, 0.8 for 40 out of 50, and
                // it scales the effect's size and number of particles.
                SpawnHitEffects(context, time, damage->HitVisual, &position, &direction, damage->Height,
                                origin != 0.0f ? remaining / origin : 0.0f, boxMax.Y - boxMin.Y, 0);
                PlayDamageSound(damage);
            }
        }
        return true;
    }
    // Damage without impact skips the push, visuals and sound and sends one more notification with
    // the whole sum. Two entries of 1.5 go out as -1 each, and the sum here as -3.
    BYTE note[8];
    baseplayer_damage_Put32(note, baseplayer_damage_Trunc(-remaining));
    note[4] = notHuman;
    note[5] = 1;
    note[6] = 0;  // a flag no damage record sets
    note[7] = 0;
    ProcessMessage(baseplayer_damage_MsgNotify, sizeof note, note);
    return true;
}

void BASEPLAYER::ApplyDamageEffects(DAMAGEINFO* damage, BASEWORLDACTOR* applier, float) {
    if (!damage) return;
    const std::int32_t applierId = applier ? static_cast<std::int32_t>(applier->GetId()) : 0;
    for (int i = 0; i < damage->EffectCount && i < DAMAGEINFO::MaxEntries; ++i) {
        const DamageEffect& entry = damage->Effects[static_cast<std::size_t>(i)];
        if (entry.kind > 6) continue;
        // Ids above 4000 with a noticeable strength start a timed effect under the id less 4000:
        // 4012 starts effect 12. The rest, 4000 itself and weak ones included, go out as a
        // character system record with the id unchanged.
        if (entry.strength > 0.01f && entry.dotId > 4000) {
            BYTE record[24] = {};
            baseplayer_damage_Put32(record, applierId);
            baseplayer_damage_Put16(record + 4, damage->WeaponID);
            baseplayer_damage_Put32(record + 8, entry.dotId - 4000);
            baseplayer_damage_PutF(record + 12, std::max(entry.strength, 0.01f));
            baseplayer_damage_PutF(record + 16, entry.duration);
            // The duration is written twice, here and in the field before, so the two start out
            // equal.
            baseplayer_damage_PutF(record + 20, entry.duration);
            ProcessMessage(baseplayer_damage_MsgStartEffect, sizeof record, record);
        } else {
            BYTE record[28] = {};
            baseplayer_damage_Put16(record, 160);
            baseplayer_damage_Put32(record + 4, entry.dotId);
            baseplayer_damage_PutF(record + 8, entry.strength);
            baseplayer_damage_PutF(record + 12, entry.duration);
            baseplayer_damage_Put32(record + 16, applierId);
            baseplayer_damage_PutF(record + 24, entry.duration);
            ProcessMessage(baseplayer_damage_MsgCharSys, sizeof record, record);
        }
    }
}

void BASEPLAYER::PlayDamageSound(DAMAGEINFO* damage) {
    if (!damage || damage->SoundID == 0) {
        OutputDebugStringA("BASEPLAYER::PlayDamageSound() - Failed! No valid SoundID.\n");
        return;
    }
    WORLDMGR* world = context ? context->worldManager : nullptr;
    if (!world) return;
    WORLDGFX* sound = CreateSoundFx(context, damage->SoundID, 6, 1, &position, 400.0f, 0, 1.0f, 1.0f);
    // A sound the world doesn't take still belongs to this method and is freed here.
    if (sound && !world->AddWorldGfx(sound, false)) delete sound;
    char line[80];
    std::snprintf(line, sizeof line, "BASEPLAYER::PlayDamageSound() - Succeed! SoundID: %i.\n", damage->SoundID);
    OutputDebugStringA(line);
}

// ---- death

void BASEPLAYER::Die(DAMAGEINFO* killer) {
    dead = true;
    BASEWORLDACTOR* applier = killer ? killer->Applier : nullptr;
    // Without an applier, or for another body kind, the fall direction keeps its former value.
    if (bodyKind == 0 && applier) {
        // The way the player looks and its body faces (as it moves: the heading's
        // forward), not the base class's directions, which point the other way.
        kvTransform heading;
        const kvVector3 turn{0.0f, yaw, 0.0f};
        GENMGR::BuildTransform(&heading, nullptr, &turn);
        kvVector3 forward{0, 0, 0};
        kvTransform_GetForward(&heading, &forward);
        const kvVector3& at = applier->GetPosition();
        // Only X and Z count, so a difference in height has no say. Facing (0, 0, 1) with the
        // applier 50 behind gives -50 and sets the flag; an applier ahead clears it, and one
        // exactly to the side sets it.
        const float dot = forward.X * (at.X - position.X) + forward.Z * (at.Z - position.Z);
        fallsBackwards = dot <= 0.0f ? 1 : 0;
    }
    stateFlags |= PlayerState::Dead;
    // Set in the sent flags as well, so that comparing the two finds no change in this bit.
    sentStateFlags |= PlayerState::Dead;
    // Clears bits 2 and 3 of the type mask and leaves the others.
    SetTypeMask(static_cast<std::uint16_t>(GetTypeMask() & ~0x0Cu));
    // The weapon in hand stays where it is, marked put away.
    EnterCriticalSection(&weaponLock, __FILE__, __LINE__);
    if (weaponInHand) weaponInHand->SetPutAway();
    LeaveCriticalSection(&weaponLock, __FILE__, __LINE__);
    weaponId = 0;
    if (appState) appState->SetValue(2, 0.0f);

    if (body) {
        // The box keeps its width and depth, but its top drops to 5 units, to fit a body lying
        // down.
        body->SetBoundingBoxBone(kvExtBox{boxMin, kvVector3{boxMax.X, 5.0f, boxMax.Z}}, nullptr);
        body->SetRenderFlags(body->GetRequestedRenderFlags());
        if (EffectsOn()) {
            // The bones go back to the rest transforms that UpdateModel recorded. Its effects
            // check and its body kinds have to match these, or the entries read here were not
            // filled.
            if (bodyKind == 0) {
                body->SetBoneAttachment("BIP01 SPINE", restBones[BoneSpine]);
                body->SetBoneAttachment("BIP01 HEAD", restBones[BoneHead]);
                body->SetBoneAttachment("BIP01 L CLAVICLE", restBones[BoneLeftClavicle]);
                body->SetBoneAttachment("BIP01 R CLAVICLE", restBones[BoneRightClavicle]);
                body->SetBoneAttachment("BIP01 SPINE3", restBones[BoneSpine3]);
            } else if (bodyKind == 3 || bodyKind == 4) {
                body->SetBoneAttachment("ARM", restBones[BoneSpine]);
            }
        }
    }
    // An assignment, so all earlier move flags are dropped.
    moveFlags = 4;

    if (context && context->renderMode == 2 && context->isServer) {
        std::int32_t own = 0, theirs = 0;
        ProcessMessage(baseplayer_damage_MsgScoreId, sizeof own, &own);
        // Kind 2 with the player's own id is the default, used without an applier or when both
        // share an id. Another id gives kind 1: own 7 and theirs 9 send 9 with kind 1, while 7 and
        // 7 send 7 with kind 2.
        std::int32_t kind = 2, scoreId = own;
        if (applier) {
            applier->ProcessMessage(baseplayer_damage_MsgScoreId, sizeof theirs, &theirs);
            if (theirs != own) {
                kind = 1;
                scoreId = theirs;
            }
        }
        // An id of 0 or less sends nothing. That includes an applier that doesn't answer while the
        // player has an id of its own, since its 0 then replaces that id.
        if (scoreId > 0) {
            std::int32_t pair[2] = {scoreId, kind};
            if (context->owner) {
                BYTE query[24] = {};
                const std::uint32_t request = 20, size = sizeof pair;
                void* block = pair;
                std::memcpy(query, &request, 4);
                // The query carries a pointer to the local pair and not a copy, so it holds only
                // for the duration of the call.
                std::memcpy(query + 8, &block, 8);
                std::memcpy(query + 16, &size, 4);
                static_cast<LOCALRECEIVER*>(static_cast<BASECLIENT*>(context->owner))->Receive(6024, sizeof query, query);
            }
            if (GAMENETMGR* sender = context->sessionManager) {
                // Six packed bytes: the message number, the kind and the four bytes of the id.
                BYTE bytes[6] = {41, static_cast<BYTE>(kind)};
                baseplayer_damage_Put32(bytes + 2, scoreId);
                NETMESSAGE message{static_cast<std::int32_t>(sizeof bytes), bytes, ServerStation};
                sender->SendToStation(ServerStation, &message, 0x28, 4);
            }
        }
    }

    if (EffectsOn() && applier) {
        const std::string name = baseplayer_damage_Name(applier);
        const char* format = context->texts ? context->texts->GetText(910, 3) : nullptr;
        char text[160];
        // Without the text the line is just the name after a space. Output longer than the buffer
        // is cut off and still terminated.
        std::snprintf(text, sizeof text, "%s %s!", format ? format : "", name.c_str());
        // In red: the HUD's coloured line takes the text and a colour of four floats.
        static const float red[4] = {255.0f, 0.0f, 0.0f, 255.0f};
        struct {
            const char* text;
            const float* colour;
        } line{text, red};
        static_assert(sizeof line == 16);
        // The record's text pointer carries the address of the two-pointer struct instead of
        // characters. All of it lies in this scope, so the message has to be dealt with during the
        // call.
        HUDTEXTRECORD record{HostMessage::ShowText, reinterpret_cast<const char*>(&line), sizeof line};
        ProcessMessage(WAMSG_HUDTEXT, sizeof record, &record);
    }
}

// ---- hit effects

void SpawnHitEffects(HOSTCONTEXT* context, float time, BYTE kind, const kvVector3* position,
                     const kvVector3* direction, BYTE height, float ratio, float bodyHeight, BYTE bloodKind) {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    if (!world || !position) return;
    const kvVector3 dir = direction ? *direction : kvVector3{0, 1, 0};
    // Uses the same steps of 3 units as GetHitZone. Height 0 stands for no known height and puts
    // the effect at half the body: 90 for one of 180.
    const float lift = height ? 3.0f * static_cast<float>(height) : bodyHeight * 0.5f;
    const kvVector3 point{position->X, position->Y + lift, position->Z};
    // The ratio can leave 0..1 when resistances raise the damage or turn it round; clamped, it
    // bounds the sizes and the loop counts below.
    const float g = std::clamp(ratio, 0.0f, 1.0f);
    const kvVector3 still{0, 0, 0};
    auto hemisphere = [&](int range) {
        kvVector3 out{0, 0, 0};
        RandomVectorInHemisphere(&dir, &out, range);
        return out;
    };
    auto emit = [&](std::uint16_t system, const kvVector3& at, const kvVector3& v, std::initializer_list<float> rgba,
                    float size, std::uint32_t ms) {
        // Callers must pass exactly four values, since the copy takes its length from the list.
        float colour[4];
        std::copy(rgba.begin(), rgba.end(), colour);
        world->AddParticles(system, at, v, colour, size, ms, 0.0f);
    };
    switch (kind) {
    case 1: emit(7, point, still, {128, 30, 10, 255}, 0.3f * g + 0.3f, 1500); break;
    case 2:
        emit(7, point, still, {128, 30, 10, 128}, 0.6f * g + 0.5f, 1500);
        baseplayer_damage_Splash(context, time, point, dir, 100.0f * g, bloodKind);
        break;
    case 3:
        emit(7, point, still, {64, 30, 10, 128}, g + 0.5f, 1000);
        // The splash comes on about one hit in three, at half the size used for the kind before.
        if (RandomInt() % 3 == 0) baseplayer_damage_Splash(context, time, point, dir, 50.0f * g, bloodKind);
        break;
    case 4: emit(24, point, still, {150, 150, 200, 128}, 15.0f * g + 20.0f, 1000); break;
    case 5:
        // The count is 5 times the ratio, rounded up: 0.5 gives three particles, 0 gives none.
        for (int i = 0; static_cast<float>(i) < 5.0f * g; ++i) {
            const kvVector3 v{static_cast<float>(RandomInt() % 32 - 16), static_cast<float>(RandomInt() % 128 - 32),
                              static_cast<float>(RandomInt() % 32 - 16)};
            emit(RandomInt() % 3 == 0 ? 26 : 25, point, v, {255, 128, 100, 250}, 0.8f, 400);
        }
        break;
    case 6:
        emit(7, point, still, {100, 255, 100, 255}, 0.8f, 500);
        // The comparison includes the end, so at least one particle is emitted even at ratio 0,
        // and six at ratio 1.
        for (int i = 0; static_cast<float>(i) <= 5.0f * g; ++i)
            emit(20, point, hemisphere(400), {100, 255, 100, 255}, 2.5f * g, 500);
        break;
    case 7:
        // Each pass emits a pair: a still particle shifted at random round the hit point and one
        // flying off from the point itself. Ratio 1 gives ten pairs.
        for (int i = 0; static_cast<float>(i) < 10.0f * g; ++i) {
            const kvVector3 jittered{point.X + static_cast<float>(RandomInt() % 41 - 20),
                                     point.Y + static_cast<float>(RandomInt() % 41 - 20),
                                     point.Z + static_cast<float>(RandomInt() % 41 - 20)};
            emit(10, jittered, still, {100, 255, 100, 255}, 1.2f, 500);
            emit(20, point, hemisphere(700), {100, 255, 100, 255}, 2.5f * g, 500);
        }
        break;
    case 8:
        for (int i = 0; static_cast<float>(i) < 2.0f * g; ++i)
            emit(7, point, hemisphere(200), {150, 255, 150, 255}, 0.8f, 400);
        break;
    case 9:
        emit(15, point, still, {128, 100, 255, 255}, 1.8f * g, 400);
        // The ratio sets both the number and the range of the random vectors: 0.5 gives five
        // particles with a range of 90.
        for (int i = 0; static_cast<float>(i) < 9.0f * g; ++i)
            emit(23, point, hemisphere(static_cast<int>(180.0f * g)), {128, 100, 255, 255}, 0.8f, 300);
        break;
    // The three debris kinds differ only in the second argument and take no account of the ratio.
    case 10: context->SpawnDebrisExplosions(point, 10.0f, 1); break;
    case 11: context->SpawnDebrisExplosions(point, 15.0f, 1); break;
    case 12: context->SpawnDebrisExplosions(point, 20.0f, 1); break;
    default: break;
    }
}

// The local player's damage, death and respawn: its own damage computed with the player
// settings, the hit zone, the temporary effects, armour, skills and the class resistance
// cap, with a trace of every step in the player's log so that a player or a gamemaster
// sees how a hit was reduced; the notices to the host, the hit effects, blood and view
// shake; dying with the view turned to the killer; respawning with its camera.
#include "worldactor/player/basectrlplayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "definitions/gameplaysettings.h"
#include "definitions/textrscmgr.h"
#include "engine/Engine/angles.h"
#include "fx/worldgfx.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "platform/crt/crt.h"
#include "worldactor/player/playermessages.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/resistanceinfo.h"

namespace {

constexpr std::uint32_t basectrlplayer_damage_NameQuery = 1001;
constexpr WORD basectrlplayer_damage_KindNames = 80;  // + the damage kind, GUI texts
constexpr WORD basectrlplayer_damage_KindNameGroup = 3;
constexpr BYTE basectrlplayer_damage_PsiCause = 5;
constexpr BYTE basectrlplayer_damage_LastKind = 6;
constexpr std::uint32_t basectrlplayer_damage_EffectCategory = 7;
constexpr std::int32_t basectrlplayer_damage_TruncLimit = 1 << 30;

void basectrlplayer_damage_PutU32(BYTE* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(v >> (8 * i));
}

void basectrlplayer_damage_PutF32(BYTE* out, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    basectrlplayer_damage_PutU32(out, bits);
}

std::int32_t basectrlplayer_damage_GetI32(std::span<const std::byte> bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

// Truncated towards zero; NaN is 0 and the rest stays far from the int range's ends, so
// that the sums built from it cannot overflow.
std::int32_t basectrlplayer_damage_Trunc(float value) {
    if (!(value == value)) return 0;
    const float limit = static_cast<float>(basectrlplayer_damage_TruncLimit);
    return static_cast<std::int32_t>(std::clamp(value, -limit, limit));
}

// The applier's name (message 1001 answers a pointer to it), at most 63 characters so
// that it fits the notice's field with its terminator; empty without one.
std::string basectrlplayer_damage_Name(BASEWORLDACTOR* applier) {
    if (!applier) return {};
    const char* name = nullptr;
    if (!applier->ProcessMessage(basectrlplayer_damage_NameQuery, sizeof name, &name) || !name) return {};
    return std::string(name, strnlen(name, playermsg::damage::NoticeNameSize - 1));
}

bool basectrlplayer_damage_Has(const BASEWORLDACTOR* actor, std::uint16_t bits) {
    return actor && (actor->GetTypeMask() & bits) != 0;
}

// The share the reductions took of what the settings left: 0 when nothing was left.
float basectrlplayer_damage_Share(float full, float now) { return full != 0.0f ? (full - now) / full : 0.0f; }

}  // namespace

bool BASECTRLPLAYER::RESPAWNRECORD::Read(std::span<const std::byte> bytes, RESPAWNRECORD* out) {
    if (!out || bytes.size() < playermsg::damage::RespawnRecordSize) return false;
    out->world = basectrlplayer_damage_GetI32(bytes, 0);
    out->target = basectrlplayer_damage_GetI32(bytes, 4);
    return true;
}

// ---- damage

bool BASECTRLPLAYER::VerifyDamageInfo(DAMAGEINFO* damage, BYTE* zone) {
    if (!damage || !zone) return false;
    if (!BASEPLAYER::VerifyDamageInfo(damage)) return false;
    return GetHitZone(damage, zone);
}

bool BASECTRLPLAYER::ApplyDamage(float time, DAMAGEINFO* damage, float factor, const kvVector3* push, float) {
    LoadGameplaySettings();
    if ((controlFlags & NoDamageFlag) || dead) return false;
    // One log for the player: the checks of the player actor write into it too.
    if (playerLog != objectLog) SetPlayerLog(objectLog);
    OBJECTLOG* log = objectLog.get();

    BYTE zone = ZoneAll;
    if (!VerifyDamageInfo(damage, &zone)) return false;

    BASEWORLDACTOR* applier = damage->Applier;
    BASEWORLDACTOR* self = this;
    float m = factor;
    if (applier) {
        if (damage->IsAggressive) {
            const bool human = basectrlplayer_damage_Has(applier, WATYPE_HUMAN);
            if (human && applier == self)
                m *= GPS::Entry266.Get(1.0f);
            else if (human)
                m *= GPS::Entry50.Get(1.0f);
            else if (applier != self)
                m *= GPS::Entry52.Get(1.0f);
        }
        if (applier != self) {
            if (zone == ZoneHead)
                m *= GPS::Entry268.Get(1.0f);
            else if (zone == ZoneLegs)
                m *= GPS::Entry270.Get(1.0f);
            else
                m *= GPS::Entry269.Get(1.0f);
        }
    }

    if (log) log->Write(true, "\nLocal Player:Damage() - Damage processing statistics!");
    float modifiers[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const bool modified = GetDamageModifiers(time, damage, modifiers);
    const float cap = resistanceCap;

    float sum = 0.0f;
    const int count = std::min<int>(damage->EnergyCount, DAMAGEINFO::MaxEntries);
    for (int i = 0; i < count; ++i) {
        const DamageEnergy* entry = damage->GetEnergy(i);
        if (dead || !entry || entry->kind > basectrlplayer_damage_LastKind) continue;
        const BYTE k = entry->kind;
        const float a = entry->amount;
        const float full = m * a;
        if (log) {
            const char* name = context && context->texts
                                   ? context->texts->GetText(static_cast<WORD>(basectrlplayer_damage_KindNames + k),
                                                             basectrlplayer_damage_KindNameGroup)
                                   : nullptr;
            log->Write(true, "Damage: %0.3f Target %s HitZone %i - Part %i", static_cast<double>(full),
                       name ? name : "", zone, i);
        }
        float d = m;
        auto trace = [&](const char* what) {
            if (!log) return;
            const float now = d * a;
            log->Write(true, "Damage: %0.3f (Reduction: %0.3f - %0.3f Percentage) - %s", static_cast<double>(now),
                       static_cast<double>(full - now),
                       static_cast<double>(basectrlplayer_damage_Share(full, now) * 100.0f), what);
        };
        if (k != 0) {
            if (damage->DamageCause == basectrlplayer_damage_PsiCause) {
                d = m * GetPsiDamageFactor();
                trace("Damage caused by PSI");
            }
            if (modified && modifiers[k] != 1.0f) {
                d *= modifiers[k];
                trace("Damage reduced by shield");
            }
            if (resistanceRecord) {
                d *= resistanceRecord->GetDamageFactor(k, zone);
                trace("Damage reduced by player armor");
            }
            d *= GetSkillResistFactor(k);
            trace("Damage reduced by player skills");
            if (full != 0.0f && basectrlplayer_damage_Share(full, d * a) > cap) {
                d = (1.0f - cap) * m;
                if (log) log->Write(true, "Class resistance cap reached: %0.3f", static_cast<double>(cap));
            }
        }
        const float taken = d * a;
        PostDamageNotice(k, taken, static_cast<BYTE>(entry->reserved), applier);
        ReportZoneDamage(zone, k, taken);
        sum += taken;
        if (log)
            log->Write(true,
                       "Results of this target: Damage %0.3f (Reduction: %0.3f - %0.3f Percentage) - ResistanceCap: "
                       "%0.3f!\n",
                       static_cast<double>(taken), static_cast<double>(full - taken),
                       static_cast<double>(basectrlplayer_damage_Share(full, taken) * 100.0f),
                       static_cast<double>(cap));
    }
    // The hit's over-time entries start their effects where no server does it for the
    // player; on a client the server's effect message starts them.
    if (IsAuthority()) ApplyDamageEffects(damage, applier, m);

    if (std::fabs(sum) > 0.1f) {
        if (EffectsOn() && sum > 0.1f) ShowDamage(time, damage, m, push, sum);
        sentStateFlags = static_cast<std::uint16_t>(sentStateFlags | DamageTakenEvent);
    }
    return true;
}

void BASECTRLPLAYER::PostDamageNotice(BYTE kind, float amount, BYTE extra, BASEWORLDACTOR* applier) {
    BASEHOST* host = context ? context->host : nullptr;
    // A host without companion windows would never collect the block: none is made.
    if (!host || host->companionWindows.empty()) return;
    auto* notice = static_cast<BYTE*>(std::calloc(playermsg::damage::NoticeSize, 1));
    if (!notice) return;
    notice[0] = kind;
    basectrlplayer_damage_PutF32(notice + playermsg::damage::NoticeAmountAt, amount);
    notice[playermsg::damage::NoticeExtraAt] = extra;
    const std::string name = basectrlplayer_damage_Name(applier);
    std::memcpy(notice + playermsg::damage::NoticeNameAt, name.c_str(), name.size() + 1);
    notice[playermsg::damage::NoticeFlagAt] = 0;
    host->PostMessage(playermsg::damage::Notice, playermsg::damage::NoticeSize, notice);
}

void BASECTRLPLAYER::ReportZoneDamage(BYTE zone, BYTE kind, float amount) {
    // Online the server keeps the health and sends it; only the authority reports here.
    // A heal is a negative amount: the record takes it back into the zones.
    if (!IsAuthority() || amount == 0.0f || !std::isfinite(amount)) return;
    const BYTE bit = static_cast<BYTE>(1u << kind);
    if (zone < 3) {
        reportSums[zone] += amount;
        reportBytes[zone] = static_cast<BYTE>(reportBytes[zone] | bit);
    } else {
        // The whole body: shared as the health is (head 35, torso 45, legs 20 percent).
        static constexpr float shares[3] = {0.35f, 0.45f, 0.2f};
        for (int z = 0; z < 3; ++z) {
            reportSums[z] += amount * shares[z];
            reportBytes[z] = static_cast<BYTE>(reportBytes[z] | bit);
        }
    }
    reportPending = 1;
}

void BASECTRLPLAYER::ShowDamage(float time, DAMAGEINFO* damage, float factor, const kvVector3* push, float sum) {
    kvVector3 direction{0, 0, 0};
    if (push) {
        const float length = std::sqrt(push->X * push->X + push->Y * push->Y + push->Z * push->Z);
        if (length > 0.0f) direction = kvVector3{push->X / length, push->Y / length, push->Z / length};
    }
    SpawnHitEffects(context, time, damage->HitVisual, &position, &direction, damage->Height, factor,
                    boxMax.Y - boxMin.Y, 0);
    PlayDamageSound(damage);

    const std::int32_t whole = basectrlplayer_damage_Trunc(sum);
    WORLDMGR* world = context->worldManager;
    const float last = std::max(sum / 100.0f + 1.0f, 3.0f);
    for (int j = 0; static_cast<float>(j) <= last && j < MaxBloodEffects; ++j) {
        BYTE record[playermsg::damage::BloodEffectSize];
        basectrlplayer_damage_PutF32(record, static_cast<float>(crt::rand() % (whole + 10) + 300));
        basectrlplayer_damage_PutF32(record + 4, 0.4f);
        basectrlplayer_damage_PutF32(record + 8, static_cast<float>(crt::rand() % 60 + 40));
        COMPONENT* made = CreateComponent(GetComponentFactory(), context, basectrlplayer_damage_EffectCategory,
                                          playermsg::damage::BloodEffectType, 0, static_cast<std::int32_t>(sizeof record),
                                          reinterpret_cast<const std::byte*>(record), BASEPLAYER::currentTime);
        auto* effect = dynamic_cast<WORLDGFX*>(made);
        if (!effect || !world || !world->AddWorldGfx(effect, false)) delete made;
    }
    shakeAmount = static_cast<float>(crt::rand() % std::min(whole + 5, 10));
    if (crt::rand() & 1) shakeAmount = -shakeAmount;
}

// ---- death

void BASECTRLPLAYER::Die(DAMAGEINFO* killer) {
    if (dead) return;
    healthHead = healthTorso = healthLegs = 0;
    if (warpAction == 2) {
        warpAction = 0;
        warpCountdown = 0.0f;
    }
    BASEPLAYER::Die(killer);
}

void BASECTRLPLAYER::DieOffline(DAMAGEINFO* killer) {
    if ((controlFlags & NoDamageFlag) || dead) return;
    if (inDialog || dialog) Receive(playermsg::damage::EndDialog, 0, nullptr);
    BASECTRLPLAYER::Die(killer);
    AfterDeath(killer);
    SetSynapticImpairment(0.0f);
    speedFactor = 1.0f;
}

void BASECTRLPLAYER::DieInWorld(DAMAGEINFO* killer) {
    // A second kill of a dead player would drop its belongings again.
    if (dead) return;
    if (inDialog || dialog) Receive(playermsg::damage::EndDialog, 0, nullptr);
    healthHead = healthTorso = healthLegs = RespawnHealth;
    BASECTRLPLAYER::Die(killer);
    AfterDeath(killer);
    weaponKind = 0;
}

void BASECTRLPLAYER::AfterDeath(DAMAGEINFO* killer) {
    TurnToKiller(killer);
    externalViewWanted = forcedExternal || inDialog || !forcedFirstPerson;
    externalDistance = DeathCameraDistance;
    externalAngle = 0.0f;
    if (tuning) tuning->viewModeChange = 1;
    cameraChanged = true;
    const kvVector3 eye{position.X, position.Y + eyeHeight, position.Z};
    DropOnDeath(eye, 0);
}

void BASECTRLPLAYER::TurnToKiller(DAMAGEINFO* killer) {
    BASEWORLDACTOR* applier = killer ? killer->Applier : nullptr;
    WORLDMGR* world = context ? context->worldManager : nullptr;
    if (!applier || !world) return;
    // The killer as this world knows it: by its player number.
    BASEWORLDACTOR* found = world->GetActor(applier->GetId() & 0x3FF);
    if (!found || found == static_cast<BASEWORLDACTOR*>(this)) return;
    const kvVector3& at = found->GetPosition();
    const kvVector3 towards{at.X - position.X, at.Y - position.Y, at.Z - position.Z};
    float towardsPitch = 0.0f, towardsYaw = 0.0f;
    DirectionToAngles(&towards, &towardsPitch, &towardsYaw);
    viewPitch = towardsPitch;
    viewYaw = towardsYaw + 180.0f;
}

// ---- respawn

void BASECTRLPLAYER::Respawn(const RESPAWNRECORD* record) {
    BASEPLAYER::Respawn();
    if (!IsAuthority()) return;
    // Nobody else gives an offline player its health back: it would die again at once.
    healthHead = healthTorso = healthLegs = RespawnHealth;
    if (!record || record->target == -1 || !context || !context->host) return;
    BYTE request[playermsg::local::WorldChangeRequestSize] = {};
    basectrlplayer_damage_PutU32(request + 24, 0xFFFFFFFFu);
    // The world where the client screen reads it (28), the entity to stand at after it.
    basectrlplayer_damage_PutU32(request + 28, static_cast<std::uint32_t>(record->world));
    basectrlplayer_damage_PutU32(request + 32, static_cast<std::uint32_t>(record->target));
    context->host->Receive(playermsg::local::WorldChangeRequest, sizeof request, request);
}

void BASECTRLPLAYER::RespawnOffline(const RESPAWNRECORD* record) {
    BASECTRLPLAYER::Respawn(record);
    WORLDMGR* world = context ? context->worldManager : nullptr;
    const int count = world ? world->GetStartPosCount() : 0;
    if (count > 0)
        if (const kvVector3* start = world->GetStartPos(crt::rand() % count)) SetStartPlace(*start);
    RespawnCamera();
}

void BASECTRLPLAYER::RespawnInWorld(const RESPAWNRECORD* record) {
    BASECTRLPLAYER::Respawn(record);
    RespawnCamera();
}

void BASECTRLPLAYER::RespawnCamera() {
    if (forcedExternal || inDialog)
        externalViewWanted = true;
    else
        externalViewWanted = !forcedFirstPerson && (externalRequests > 0 || (tuning && tuning->externalCamera));
    if (tuning) {
        externalDistance = tuning->externalDistance;
        externalAngle = tuning->externalAngle;
        tuning->viewModeChange = 1;
    }
    cameraChanged = true;
}

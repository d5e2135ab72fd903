/*
 * Runs a timed cast as a small state machine: Shoot takes the trigger, Update starts the charge
 * and counts the phase timer down, Release ends the charge in success or failure, and SetPhase
 * moves between the phases. Effects on targets wait in the pending slots and reach the virtual
 * Apply during the discharge, or at the latest when the weapon turns Ready. A server reports
 * confirmations, releases and failures through the owner actor, and ReceivePsiMessage replays them
 * on a mirror. The visuals live in a list of their own that UpdateGfx advances and prunes, with
 * visualLock set for as long as the list is being walked.
 */
#include "worldactor/weapon/psi/psiweapon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/rngmultiplywithcarry.h"
#include "definitions/definitions.h"
#include "definitions/weapondefs.h"
#include "engine/Engine/angles.h"
#include "engine/Engine/genmgr.h"
#include "fx/worldgfx.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "platform/win32/kernel.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/weapon/pointweapon.h"

namespace {

constexpr float psiweapon_DegToRad = 3.1415927f / 180.0f;
constexpr std::uint16_t psiweapon_SoundKind = 5;
constexpr float psiweapon_FirstPersonScale = 0.2f;
constexpr float psiweapon_HandReach = 2.4f;
constexpr const char* psiweapon_HandBone = "BONE02";
constexpr const char* psiweapon_ShootMotions[] = {"SHOOT1", "SHOOT2", "SHOOT3"};

// Straight-line distance over all three axes, so climbing or falling counts against the charge
// range as much as walking does.
float psiweapon_Distance(const kvVector3& a, const kvVector3& b) {
    const float x = a.X - b.X, y = a.Y - b.Y, z = a.Z - b.Z;
    return std::sqrt(x * x + y * y + z * z);
}

// The format must consume exactly two unsigned values, in this order. Output beyond 159 characters
// is cut off by snprintf, which still terminates the line.
void psiweapon_Debug(const char* format, unsigned a, unsigned b) {
    char line[160];
    std::snprintf(line, sizeof line, format, a, b);
    OutputDebugStringA(line);
}

}  // namespace

// The row decides the charge style and can replace the damage id, while the view decides the
// scale. Without a row the style stays 0 and the stats keep their own damage id.
PSIWEAPON::PSIWEAPON(std::int32_t typeId, HOSTCONTEXT* context, PLAYER* owner)
    : SINGLEOBJECTWEAPON(static_cast<std::uint16_t>(typeId), context, owner) {
    damageFactor = 1.0f;
    tpsPosition = {0, 0, 0};
    fpsOffset = {12.0f * 0.2f, -30.0f * 0.2f, -5.0f * 0.2f};
    holdOffset = {7.9f, 0, 0};
    SetView(true);
    // Both values describe the same choice and must agree: with a first-person model the visuals
    // run at 0.2, otherwise at 1. UpdateGfx rescales only when thirdPersonScale disagrees with the
    // models present.
    thirdPersonScale = fpsModel ? 0 : 1;
    visualScale = fpsModel ? psiweapon_FirstPersonScale : 1.0f;
    chargeStyle = 0;
    if (const Def::Weapon* row = HasRow() ? FindWeaponDef(weaponId) : nullptr) {
        // Row types 8 to 11 map to styles 0 to 3, so type 10 gives style 2. The signed cast makes
        // a type below 8 negative, and whatever falls outside the span becomes style 0.
        const auto style = static_cast<std::int32_t>(row->Type) - 8;
        chargeStyle = style >= 0 && style <= 3 ? static_cast<std::uint16_t>(style) : 0;
        // The first ammunition id names a shot whose damage id replaces the built-in one. An id
        // with no shot definition sets the damage id to 0, while an empty list or a first id of 0
        // or less leaves it alone.
        if (!row->AmmoIds.empty() && row->AmmoIds.front() > 0) {
            const Def::Shot* shot = FindShotDef(static_cast<std::uint16_t>(row->AmmoIds.front()));
            stats->builtInDamageId = shot ? shot->DamageId : 0;
        }
    }
    // A server charges nine tenths of what other worlds do: a base cost of 10 becomes 10.8 there
    // and 12 elsewhere.
    stats->psiUse *= context && context->isServer ? 1.08f : 1.2f;
    stats->staminaUse = 0.0f;
}

// Finish runs under the lock, so an effect that calls back into AddGfx cannot grow the list while
// it is being walked.
PSIWEAPON::~PSIWEAPON() {
    if (!visualLock) {
        visualLock = 1;
        for (auto& effect : visuals) effect->Finish();
        visuals.clear();
        visualLock = 0;
    }
}

// A world that is client and server at once counts as the authority, and so does a weapon without
// a context.
bool PSIWEAPON::IsMirror() const { return context && context->isClient && !context->isServer; }

BASEWORLDACTOR* PSIWEAPON::FindActor(std::uint32_t id) const {
    if (id == NoTarget || !context || !context->worldManager) return nullptr;
    return context->worldManager->GetActor(id);
}

std::uint16_t PSIWEAPON::CustomShotId() const {
    const Def::Weapon* row = HasRow() ? FindWeaponDef(weaponId) : nullptr;
    if (!row || row->AmmoIds.empty() || row->AmmoIds.front() <= 0) return 0;
    return static_cast<std::uint16_t>(row->AmmoIds.front());
}

// Queued effects are dropped unfired, so a power put away in mid-discharge does not deliver them
// later. Activate clears the slots once more for the same reason.
void PSIWEAPON::Deactivate(float time) {
    FlushPendingApplies(false);
    SINGLEOBJECTWEAPON::Deactivate(time);
}

void PSIWEAPON::Activate(float time) {
    SINGLEOBJECTWEAPON::Activate(time);
    FlushPendingApplies(false);
}

// The current scale is applied on entry because UpdateGfx rescales the list only when the view
// changes; an effect added between two changes would otherwise keep its own size.
std::uint16_t PSIWEAPON::AddGfx(std::unique_ptr<PSIGFXEFFECT> effect) {
    if (!effect || !EffectsOn() || visualLock) return 0;
    effect->SetScale(visualScale);
    visuals.insert(visuals.begin(), std::move(effect));
    return nextVisualId++;
}

// Takes the first free slot and returns false when all three are in use. Since damage id 0 marks a
// free slot, an entry queued with id 0 would never be applied.
bool PSIWEAPON::QueueApply(std::uint16_t damageId, std::uint16_t mode, float delay) {
    for (PENDING& entry : pending) {
        if (entry.damageId != 0) continue;
        entry = PENDING{damageId, mode, delay};
        return true;
    }
    return false;
}

// Empties every slot. With fire set, an active weapon still applies each entry, timed at the
// nominal end of the cast: a trigger at 10.0 with an interval of 2.0 gives 12.0.
void PSIWEAPON::FlushPendingApplies(bool fire) {
    for (PENDING& entry : pending) {
        if (entry.damageId == 0) continue;
        // The slot is copied and freed before Apply runs, so an Apply that queues again or changes
        // the phase finds it free and cannot deliver the same entry twice.
        const PENDING taken = entry;
        entry = PENDING{};
        if (fire && IsActive()) Apply(lastTriggerTime + shotInterval, taken.damageId, taken.mode);
    }
}

// The block only points at the caller's bytes, which live no longer than this call, so a receiver
// that wants them later has to copy them. The size field has 16 bits, hence the cap at 65535.
void PSIWEAPON::SendPsiMessage(BYTE kind, std::span<const std::byte> data) {
    if (!ownerActor) return;
    PSIMESSAGEBLOCK block;
    block.kind = kind;
    block.size = static_cast<std::uint16_t>(std::min<std::size_t>(data.size(), 0xFFFF));
    block.data = reinterpret_cast<const BYTE*>(data.data());
    ownerActor->ProcessMessage(PsiMessageCode, sizeof block, &block);
}

void PSIWEAPON::SendTime(BYTE kind, float time) {
    const auto bytes = WritePsiFailed(time);
    SendPsiMessage(kind, bytes);
}

// The world manager takes the sound over when it accepts it; a refused sound still belongs to this
// method and is deleted here.
void PSIWEAPON::PlayAt(std::uint16_t soundId, const kvVector3& at, float soundRange, bool positional) {
    if (!EffectsOn() || !context->worldManager) return;
    WORLDGFX* sound =
        CreateSoundFx(context, soundId, psiweapon_SoundKind, positional ? 1 : 0, &at, soundRange, 0, 1.0f, 1.0f);
    if (sound && !context->worldManager->AddWorldGfx(sound, false)) delete sound;
}

void PSIWEAPON::PlayMotion(const char* name, float time, bool replace) {
    if (!fpsModel) return;
    if (replace)
        fpsModel->SwitchMotionsByName(0, name, time, true);
    else
        fpsModel->QueueMotionsByName(0, name, time, false);
}

// Effects are asked to end but stay in the list, so they can fade out. UpdateGfx erases each one
// once its Update returns Ended.
void PSIWEAPON::FinishGfx() {
    if (visualLock) return;
    for (auto& effect : visuals) effect->Finish();
}

// ---- the trigger

bool PSIWEAPON::Shoot(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target,
                      BYTE flag, float quality, float spread, BYTE mode, std::uint32_t seed) {
    // A scripted character may shoot without the weapon being drawn; any other owner needs it
    // drawn, and a weapon being put away refuses both.
    if ((!IsOwnerScriptedNpc() && !drawn) || IsPutAway()) return false;
    // A mirror records the shot and notifies its owner, then goes on with mode 0. Nothing in this
    // branch sets shotPending: ReceivePsiMessage does that when the Confirmed message arrives.
    if (IsMirror() && mode == 1) {
        // The base CheckTarget also accepts Discharging, so this flag narrows a mirror's trigger
        // to the Ready phase. It also keeps a trigger pulled in mid-cast from sending a Failed
        // message.
        const bool busy = phase == PsiPhase::Charging || phase == PsiPhase::Discharging;
        if (std::fabs(time - lastTriggerTime) > shotInterval) {
            if (CheckTarget(time, origin, direction, target) && !busy) {
                lastTriggerTime = time;
                if (generator) generator->Seed(seed);
                shotTarget = static_cast<std::int32_t>(target);
                shotFlag = flag;
                shotOrigin = origin;
                shotDirection = direction;
                fallbackSpread = spread;
                // Kept as a whole percentage: a quality of 0.75 is stored as 75.
                aimQuality = static_cast<std::int32_t>(quality * 100.0f);
                if (owner) owner->ProcessMessage(WeaponOwnerMessage::ShotTaken, 0, nullptr);
            } else if (!busy) {
                SendTime(PsiMessage::Failed, time);
            }
        } else {
            Log("PSIWEAPON::Shoot() - Can't shoot: LastTriggerTime %0.1f ShotLengthTime %0.1f", lastTriggerTime,
                shotInterval);
        }
        mode = 0;
    }
    // Asked again because the owner messages sent above run other code, which may have changed the
    // weapon's state since the first test.
    if (IsPutAway()) return false;
    const bool accepted = SINGLEOBJECTWEAPON::Shoot(time, origin, direction, target, flag, quality, spread, mode, seed);
    // The server answers each trigger that gets this far, except during a charge: Confirmed with
    // the target when a shot is now pending, Failed otherwise. A trigger during a charge gets no
    // answer, so the running cast goes on undisturbed.
    if (!IsPutAway() && context && context->isServer && phase != PsiPhase::Charging) {
        if (shotPending) {
            const auto bytes = WritePsiConfirmed(static_cast<std::uint32_t>(shotTarget));
            SendPsiMessage(PsiMessage::Confirmed, bytes);
        } else {
            SendTime(PsiMessage::Failed, time);
        }
    }
    return accepted;
}

// ---- the phases

bool PSIWEAPON::Update(float time, float dt, const kvVector3& position, const kvVector3& angles) {
    reloading = 0;
    SINGLEOBJECTWEAPON::Update(time, dt, position, angles);
    updating = 1;
    // Ready has no end, so its timer stands still. The countdown comes before a pending shot is
    // started, which gives a new charge its full duration.
    if (phase != PsiPhase::Ready) phaseTimer -= dt;
    handAnchor.position = position;
    // The pending shot is handled before the switch, so a charge started here already gets its
    // first UpdateCharge in the same frame.
    if (shotPending) {
        if (phase == PsiPhase::Ready)
            ShootStart(time, position, static_cast<std::uint32_t>(shotTarget), shotFlag);
        else if (context && context->isServer && phase == PsiPhase::Failed)
            SendTime(PsiMessage::Failed, time);
        else
            lastTriggerTime -= shotInterval - phaseTimer * 1.01f;
        // Cleared whichever branch ran: a shot that comes too early is not kept for later. The
        // branch above instead moves the last trigger time back, so the trigger opens just after
        // the current phase ends. With an interval of 2.0 and 0.4 left on the timer it moves back
        // by 1.596, and a trigger given at that moment can be repeated after 0.404 seconds.
        shotPending = 0;
    }
    bool result = true;
    switch (phase) {
    case PsiPhase::Ready:
        PlayMotion("DEFAULT", time, false);
        break;
    case PsiPhase::Charging:
        UpdateCharge(time, dt, position, angles);
        if (!CanContinueCharge(time, dt, position, angles)) {
            if (context && context->isServer) {
                SendTime(PsiMessage::Failed, time);
                OutputDebugStringA("PSIWEAPON: Charging PSI Failed - Resurrection Exploit\n");
            }
            FlushPendingApplies(false);
            SetPhase(PsiPhase::Failed);
        }
        break;
    case PsiPhase::Discharging:
        // Entries run down before UpdateDischarge is called, so a long frame that outlasts both
        // the delay and the phase still applies the effect before the phase ends.
        for (PENDING& entry : pending) {
            if (entry.damageId == 0) continue;
            entry.delay -= dt;
            if (entry.delay > 0.0f) continue;
            const PENDING taken = entry;
            entry = PENDING{};
            if (IsActive()) Apply(time, taken.damageId, taken.mode);
        }
        // A weapon its owner replaced meanwhile is deleted only after this returns.
        if (visualLock)
            result = false;
        else
            UpdateDischarge(time, dt, position, angles);
        break;
    case PsiPhase::Failed:
        // Once the failure timer is below zero this returns the weapon to Ready, and the next
        // Update can start a pending shot.
        UpdateFailure(time, dt, position, angles);
        PlayMotion("DEFAULT", time, false);
        break;
    default:
        break;
    }
    updating = 0;
    return result;
}

// An interval of 2.0 gives a charge of 1.6 and a discharge or failure of 0.4; the authority counts
// only 1.2 and 0.3. phaseDuration keeps the uncut length. Ready has no length of its own and
// leaves the previous value in place.
void PSIWEAPON::ResetPhaseTimer() {
    if (phase == PsiPhase::Charging)
        phaseDuration = shotInterval * 0.8f;
    else if (phase == PsiPhase::Discharging || phase == PsiPhase::Failed)
        phaseDuration = shotInterval * 0.2f;
    phaseTimer = phaseDuration;
    if (IsAuthority()) phaseTimer *= 0.75f;
}

// The order matters. Old visuals are told to end before the new phase adds its own, the phase is
// stored before Apply can run from the flush, and the timer comes last because its length is read
// from the stored phase.
void PSIWEAPON::SetPhase(BYTE next) {
    FinishGfx();
    phase = next;
    // Turning Ready still delivers what the discharge left queued, whereas a failure discards it.
    if (next == PsiPhase::Ready) FlushPendingApplies(true);
    if (next == PsiPhase::Failed) FlushPendingApplies(false);
    ResetPhaseTimer();
}

bool PSIWEAPON::CanContinueCharge(float, float, const kvVector3&, const kvVector3&) { return true; }

// Remembers where the charge began, since UpdateCharge fails the cast if the caster strays too far
// from there. The sound is positional for everyone but the local player who casts.
void PSIWEAPON::ShootStart(float time, const kvVector3& origin, std::uint32_t, BYTE) {
    SetPhase(PsiPhase::Charging);
    chargeStart = origin;
    PlayMotion("SHOOTSTART", time, true);
    PlayAt(ChargeSound, origin, ChargeSoundRange, !IsOwnerLocalPlayer());
}

// Only the authority measures the distance; a mirror learns of the failure by message. Otherwise
// the charge runs until the timer drops below zero and then releases from the hand.
void PSIWEAPON::UpdateCharge(float time, float dt, const kvVector3& position, const kvVector3& angles) {
    if (IsAuthority() && psiweapon_Distance(position, chargeStart) > range) {
        SendTime(PsiMessage::Failed, time);
        OutputDebugStringA("PSIWEAPON: Charge failed - distance to far!\n");
        FlushPendingApplies(false);
        SetPhase(PsiPhase::Failed);
        return;
    }
    if (!(phaseTimer < 0.0f)) return;
    // The rotation is built from the owner's angles in degrees, X before Y, and turns holdOffset
    // into world space. The translation is written last, so the transform ends up at the owner's
    // position plus the turned offset.
    kvTransform release;
    kvTransform_SetIdentity(&release);
    kvTransform_RotateX(&release, angles.X * psiweapon_DegToRad);
    kvTransform_RotateY(&release, angles.Y * psiweapon_DegToRad);
    kvVector3 offset;
    kvTransform_Rotate(&release, &holdOffset, &offset);
    kvVector3_Add(&position, &offset, &release.Translation);
    Release(time + dt, &release, static_cast<std::uint32_t>(shotTarget), shotFlag, true);
}

// While the visuals are locked the phase is held, and the change to Ready waits for a later frame.
void PSIWEAPON::UpdateDischarge(float, float, const kvVector3&, const kvVector3&) {
    if (!visualLock && phaseTimer < 0.0f) SetPhase(PsiPhase::Ready);
}

void PSIWEAPON::UpdateFailure(float, float, const kvVector3&, const kvVector3&) {
    if (!(phaseTimer < 0.0f)) return;
    FinishGfx();
    SetPhase(PsiPhase::Ready);
}

// The owner hears ShotMade for successes and failures alike, before the phase changes. A success
// then clears stale entries, enters Discharging and, on a server, sends the targets to the
// mirrors.
void PSIWEAPON::Release(float time, const kvTransform* transform, std::uint32_t, BYTE, bool success) {
    if (owner) {
        struct {
            float zero;
            std::int32_t none;
        } made{0.0f, -1};
        owner->ProcessMessage(WeaponOwnerMessage::ShotMade, sizeof made, &made);
    }
    if (!success) {
        // A null transform means there is no place to play the sound, so a failure reported by
        // message stays silent.
        if (transform) PlayAt(FailSound, transform->Translation, FailSoundRange, true);
        // A release the server judged a failure reaches the client too, which would
        // otherwise show its own release when its timer ends.
        if (context && context->isServer && !fromMessage) SendTime(PsiMessage::Failed, time);
        SetPhase(PsiPhase::Failed);
        return;
    }
    // Leftovers go before the phase change, not after it: CustomPhase queues the new application
    // on entering Discharging, and a later flush would throw that one away.
    FlushPendingApplies(false);
    SetPhase(PsiPhase::Discharging);
    // Styles 0 to 2 pick SHOOT1 to SHOOT3; style 3 has no motion of its own and plays none.
    if (chargeStyle < std::size(psiweapon_ShootMotions)) PlayMotion(psiweapon_ShootMotions[chargeStyle], time, true);
    if (transform) PlayAt(static_cast<std::uint16_t>(stats->soundId), transform->Translation, ReleaseSoundRange, true);
    if (context && context->isServer) {
        std::array<std::byte, PsiMessage::MaxTargetBlock> block{};
        // WriteTargets is virtual, so its count is capped at the block's size; first() requires a
        // count within the span.
        const std::size_t written = std::min(WriteTargets(block), block.size());
        const auto bytes = WritePsiReleased(time, std::span<const std::byte>(block).first(written));
        SendPsiMessage(PsiMessage::Released, bytes);
    }
}

// The base looks at the phase alone and ignores the target. It refuses a charge or a failure in
// progress, but accepts a discharge.
bool PSIWEAPON::CheckTarget(float, const kvVector3&, const kvVector3&, std::uint32_t) {
    return phase == PsiPhase::Ready || phase == PsiPhase::Discharging;
}

// The base applies nothing, so queued entries take effect only in a power that overrides this.
void PSIWEAPON::Apply(float, std::uint16_t, std::uint16_t) {}

// ---- the messages

void PSIWEAPON::ReceivePsiMessage(BYTE kind, std::size_t size, const BYTE* data) {
    // Null data counts as an empty message, whatever size was given with it.
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), data ? size : 0);
    const std::optional<PSIMESSAGE> message = ReadPsiMessage(kind, bytes);
    if (!message) {
        psiweapon_Debug("PSIWEAPON: psi message %u of %u bytes ignored\n", kind, static_cast<unsigned>(size));
        return;
    }
    // Only the authority decides a release or a start; a copy that decides itself takes
    // neither from the other side.
    if ((kind == PsiMessage::Released || kind == PsiMessage::Confirmed) && !IsMirror()) {
        psiweapon_Debug("PSIWEAPON: psi message %u from a mirror ignored (%u bytes)\n", kind,
                        static_cast<unsigned>(size));
        return;
    }
    fromMessage = 1;
    switch (kind) {
    case PsiMessage::Released: {
        // Targets are read before Release, because Release enters Discharging and whatever that
        // phase does must already find them.
        ReadTargets(message->rest);
        kvTransform at;
        kvTransform_SetIdentity(&at);
        at.Translation = shotOrigin;
        Release(message->time, &at, static_cast<std::uint32_t>(shotTarget), shotFlag, true);
        break;
    }
    case PsiMessage::Failed:
        Release(message->time, nullptr, 0, 0, false);
        break;
    case PsiMessage::Confirmed: {
        shotTarget = static_cast<std::int32_t>(message->targetId);
        // A confirmation that arrives in mid-phase ends the old cast as a failure. The Failed
        // phase discards the queued effects first, so the change to Ready has none left to fire.
        if (phase != PsiPhase::Ready) {
            kvTransform zero{};
            Release(lastTriggerTime, &zero, 0, 0, false);
            // The failure shows while the confirmed cast starts with the next frame.
            SetPhase(PsiPhase::Ready);
        }
        if (owner) {
            WEAPONAMMOCHECK check;
            check.ammoUse = stats->ammoUse;
            check.staminaUse = stats->staminaUse;
            check.psiUse = stats->psiUse;
            owner->ProcessMessage(WeaponOwnerMessage::AmmoCheck, sizeof check, &check);
        }
        lastShotTime = sequenceTime = lastTriggerTime;
        sequenceCounter = 0;
        // The next Update picks this up and, with the phase now Ready, starts the charge on
        // shotTarget.
        shotPending = 1;
        if (BASEWORLDACTOR* target = FindActor(message->targetId)) {
            float answer = 0.0f;
            // The answer is cast to a 32-bit integer, which is undefined for NaN or for values out
            // of range. The limit of 2.0e9 stays below the maximum of 2147483647; anything refused
            // leaves the counter at 0.
            if (target->ProcessMessage(TargetAnswerMessage, sizeof answer, &answer) && std::isfinite(answer) &&
                std::fabs(answer) < 2.0e9f)
                sequenceCounter = static_cast<std::int32_t>(answer);
        }
        break;
    }
    default:
        break;
    }
    fromMessage = 0;
}

// Works out damage, timing and range from six modifiers, then reports the aiming values to the
// owner. Returns 0 with no member changed when the data is short, null or holds a value that is
// not finite.
std::int32_t PSIWEAPON::TakeActionMods(std::int32_t size, const void* data, const char* title, BYTE pointFlag,
                                       BYTE rangeFlag, BYTE weaponClass) {
    if (size < WeaponMessage::ActionModsSize || !data) return 0;
    float in[6];
    std::memcpy(in, data, sizeof in);
    for (float v : in)
        if (!std::isfinite(v)) return 0;
    std::copy(std::begin(in), std::end(in), mods);
    const float dmg = mods[0], aim = mods[1], trg = mods[2], frq = mods[3], rng = mods[5];
    handlingModifier = mods[4];
    // Grows with the square of the damage modifier: 1 gives 0.4225 and 2 gives 1.69.
    powerFactor = (dmg * 0.65f) * (dmg * 0.65f);
    powerLevel = dmg;
    damageFactor = dmg * stats->damageModifier;
    const WEAPONSTATS& s = *stats;
    // A shot count of 0 or less is treated as one, which keeps the divisions below defined.
    const float count = s.shotCount > 0 ? static_cast<float>(s.shotCount) : 1.0f;
    perShotTime = s.shotTime / count;
    // A higher frequency modifier shortens the gap: 0.4 leaves it whole, 0.9 halves it, and from
    // 1.4 on it is zero.
    perShotGap = std::max(0.0f, s.shotGap / count * (1.4f - frq));
    range = WeaponRangeToWorld(std::min(rng, 1.25f) * s.range);
    lastTriggerTime = 0.0f;
    // Every phase length derives from this interval. With one shot, a shot time of 1, a gap of 1
    // and a frequency of 0.9 it is (0.5 + 1) * 1.2 + 0.05 = 1.85.
    shotInterval = (perShotGap + perShotTime) * count * 1.2f + 0.05f;

    WEAPONAIMINGRECORD aiming;
    aiming.speedModifier = s.speedModifier;
    aiming.pointFlag = 0;
    aiming.rangeFlag = 0;
    aiming.targetMinimum = -1.0f;
    aiming.targetMaximum = -1.0f;
    aiming.targetSpeed = 0.0f;
    aiming.maxRange = range;
    aiming.upthrow = 0.0f;
    aiming.weaponClass = 1;
    // Only these two types get aiming values and the caller's flags; others report -1 for both
    // target limits and a speed of 0.
    if (s.type == 9 || s.type == 15) {
        aiming.pointFlag = pointFlag;
        aiming.rangeFlag = rangeFlag;
        aiming.weaponClass = weaponClass;
        const float a = std::min(aim, 1.5f);
        // An aiming speed of 2 with an aim of 1 gives 1 - 0.4 + 0.2 = 0.8. Aim counts up to 1.5,
        // the result is capped at 1, and an aim of 0 skips the division and gives 0.
        aiming.targetSpeed = a != 0.0f ? std::min(1.0f, 1.0f - s.aimingSpeed / a * 0.25f * 0.8f + 0.2f) : 0.0f;
        // Both factors reach their floors, 0.8 here and 0.4 below, at a target modifier of 1.2;
        // going higher gains nothing.
        aiming.targetMinimum = std::max(2.0f - trg, 0.8f) * s.minTarget;
        aiming.targetMaximum = std::max(1.6f - trg, 0.4f) * s.maxTarget;
    }
    if (owner) owner->ProcessMessage(WeaponOwnerMessage::Aiming, sizeof aiming, &aiming);
    Log("%s", title);
    Log("Mod Dmg: %0.3f\nMod Aim: %0.3f\nMod Trg: %0.3f\nMod Frq: %0.3f\nMod Hnd: %0.3f\nMod Rng: %0.3f", mods[0],
        mods[1], mods[2], mods[3], mods[4], mods[5]);
    Log("Damage: \t%0.3f", damageFactor);
    Log("TargetSpeed: \t%0.3f", aiming.targetSpeed);
    Log("Target (Min):\t%0.3f", aiming.targetMinimum);
    Log("Target (Max):\t%0.3f", aiming.targetMaximum);
    Log("ShotLength: \t%0.3f", shotInterval);
    Log("Range: \t\t%0.3f", range);
    Log("SpeedMod: \t%0.3f", aiming.speedModifier);
    return 1;
}

std::int32_t PSIWEAPON::HandleMessage(std::uint32_t id, std::int32_t size, void* data) {
    if (id == WeaponMessage::SetActionMods)
        return TakeActionMods(size, data, "\nPSIWEAPON - Message 'SetActionMods' received ...", 1, 0, 1);
    if (id == PsiMessageCode) {
        // The size must match the block exactly. Only the block is copied here, so its data
        // pointer still refers to the sender's memory and is used within this call.
        if (size != static_cast<std::int32_t>(sizeof(PSIMESSAGEBLOCK)) || !data) return 0;
        PSIMESSAGEBLOCK block;
        std::memcpy(&block, data, sizeof block);
        ReceivePsiMessage(block.kind, block.size, block.data);
        return 1;
    }
    return SINGLEOBJECTWEAPON::HandleMessage(id, size, data);
}

// ---- the visuals

void PSIWEAPON::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    SINGLEOBJECTWEAPON::UpdateGfx(time, dt, viewPosition, viewAngles);
    ACTORFULLMOTIONOBJECT* model = fpsModel ? fpsModel.get() : tpsModel.get();
    kvTransform bone;
    // Without the bone the hand stays where the last Update put it.
    if (model && model->GetBoneTransform(psiweapon_HandBone, bone)) {
        kvVector3 forward;
        kvTransform_GetForward(&bone, &forward);
        handAnchor.position = {bone.Translation.X + forward.X * psiweapon_HandReach,
                               bone.Translation.Y + forward.Y * psiweapon_HandReach,
                               bone.Translation.Z + forward.Z * psiweapon_HandReach};
    }
    if (fpsModel && thirdPersonScale) {
        visualScale = psiweapon_FirstPersonScale;
        for (auto& effect : visuals) effect->SetScale(visualScale);
        thirdPersonScale = 0;
    } else if (!fpsModel && tpsModel && !thirdPersonScale) {
        visualScale = 1.0f;
        for (auto& effect : visuals) effect->SetScale(visualScale);
        thirdPersonScale = 1;
    }
    if (visualLock) return;
    kvTransform camera;
    kvTransform_SetIdentity(&camera);
    if (context && context->engineManager) context->engineManager->GetCameraTransform(&camera);
    // An effect's Update may call back into the weapon. Under the lock AddGfx refuses new entries,
    // since an insertion would invalidate the iterator used here.
    visualLock = 1;
    for (auto it = visuals.begin(); it != visuals.end();) {
        if ((*it)->Update(dt, camera) == PSIGFXEFFECT::Ended)
            it = visuals.erase(it);
        else
            ++it;
    }
    visualLock = 0;
}

void PSIWEAPON::AddFailureGfx(const float colour[4]) {
    AddGfx(std::make_unique<PSICHARGESPHERE>(context, this, &handAnchor, colour, 0.5f, 1.0f, 1.0f, true));
    AddGfx(std::make_unique<PSICHARGERAY>(context, this, &handAnchor, colour, 0.7f, 80.0f, 1.0f, 5.0f,
                                          PSICHARGERAY::Inward, true));
}

// Reads phaseTimer, so it has to run after the timer was reset for the new phase. Returns true for
// Discharging alone.
bool PSIWEAPON::CustomPhase(BYTE next) {
    if (next == PsiPhase::Charging) BuildChargeGfx();
    if (next == PsiPhase::Failed) {
        const float* c = stats->fxColor;
        // Halves the three colour parts and fixes the fourth at 255: 200, 100, 50 becomes 100, 50,
        // 25.
        const float half[4] = {c[0] * 0.5f, c[1] * 0.5f, c[2] * 0.5f, 255.0f};
        AddFailureGfx(half);
    }
    if (next != PsiPhase::Discharging) return false;
    // The custom applications deliver the power's own damage id whatever is queued.
    QueueApply(1, 1, phaseTimer * 0.9f);
    return true;
}

// Styles 1 and 2 share their effects and differ in size, while style 3 adds none. Sizes grow with
// the power level: at level 1 the sphere gets 1.3 for styles 0 and 1, and 0.7 for style 2.
void PSIWEAPON::BuildChargeGfx() {
    if (!EffectsOn()) return;
    const float* c = stats->fxColor;
    const float L = powerLevel;
    switch (chargeStyle) {
    case 0:
        AddGfx(std::make_unique<PSICHARGESPHERE>(context, this, &handAnchor, c, L * 1.2f + 0.1f, 1.0f, 0.5f, true));
        AddGfx(std::make_unique<PSICHARGESOURCE>(context, this, &handAnchor, c, 1.0f, 15.0f, 0.5f, 0.02f, 1.9f,
                                                 0.008f, 6, true));
        break;
    case 1:
    case 2: {
        const bool wide = chargeStyle == 2;
        AddGfx(std::make_unique<PSICHARGESPHERE>(context, this, &handAnchor, c, wide ? L * 0.6f + 0.1f : L * 1.2f + 0.1f,
                                                 wide ? 1.8f : 1.4f, 0.5f, true));
        AddGfx(std::make_unique<PSILIGHTNINGSPHERE>(context, this, &handAnchor, c, L * 1.6f,
                                                    L * 1.8f + (wide ? 4.2f : 1.2f), 0.6f, 1.0f, 0.2f, true));
        AddGfx(std::make_unique<PSICHARGERAY>(context, this, &handAnchor, c, L * 1.2f, L * 30.0f + 30.0f, 1.0f, 5.0f,
                                              PSICHARGERAY::RandomWay, true));
        break;
    }
    default:
        break;
    }
}

// Finds the actor again by id, so a target that has left the world by now is simply skipped. A
// custom shot replaces the direct damage; the two are never combined.
void PSIWEAPON::ApplyToActor(float time, std::uint32_t actorId, BYTE part, const kvVector3& from,
                             std::int32_t force) {
    BASEWORLDACTOR* actor = FindActor(actorId);
    if (!actor) return;
    // The target part is a height in steps of 3 units: part 10 aims 30 units above the actor's
    // position.
    const kvVector3 point = Raised(actor->GetPosition(), HeightUnit * static_cast<float>(part));
    if (const std::uint16_t shot = CustomShotId()) {
        kvVector3 towards{point.X - from.X, point.Y - from.Y, point.Z - from.Z};
        kvVector3_Normalize(&towards);
        CreateCustomShot(shot, time, from, towards, GetPowerDamageId(), damageFactor, actorId, part, range);
        return;
    }
    DAMAGEINFO damage(context, ownerActor, weaponId, GetPowerDamageId(), damageFactor, part, 2, 0);
    // The world manager needs no test here, because FindActor returns null without one.
    context->worldManager->ApplyGlobalForce(time, point, nullptr, 1, force, 0, actor, &damage);
}

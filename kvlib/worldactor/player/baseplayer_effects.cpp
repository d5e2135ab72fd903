// Temporary effects on the player: adding, stacking and weakening them, their ticks and
// drawing, the published list in app-state blob 2, and re-attributing them when their
// source leaves.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fx/fxscriptmgr.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/worldmgr.h"
#include "host/basefunc.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "platform/win32/kernel.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/shot/doteffects.h"
#include "worldactor/shot/playertempeffect.h"

namespace {

// The cast is unchecked, so it holds only for nodes of a list that contains nothing but
// PLAYERTEMPEFFECT objects.
PLAYERTEMPEFFECT* baseplayer_effects_Node(LIST* node) { return static_cast<PLAYERTEMPEFFECT*>(node); }

// Upper bound in bytes for appending to the blob. With six-byte entries, 42 of them (252 bytes)
// fit and a 43rd is not added.
constexpr std::size_t baseplayer_effects_BlobLimit = 255;

// An effect script shown on the body for a while. The record gives its instance back to
// the registry that made it however it goes: run out, or with the player.
class baseplayer_effects_Sprite : public LIST {
public:
    // Takes over the instance, which the destructor hands back. A null bone is stored as an empty
    // string, and hasBone keeps the two apart.
    baseplayer_effects_Sprite(FXSCRIPTMGR* registry, FXHANDLE* instance, const char* bone, float duration)
        : registry(registry), instance(instance), bone(bone ? bone : ""), hasBone(bone != nullptr),
          duration(duration) {}
    ~baseplayer_effects_Sprite() override {
        if (registry) registry->FreeEffect(instance);
    }
    // A copy would give the same instance back to the registry twice.
    baseplayer_effects_Sprite(const baseplayer_effects_Sprite&) = delete;
    baseplayer_effects_Sprite& operator=(const baseplayer_effects_Sprite&) = delete;

    FXSCRIPTMGR* registry;
    FXHANDLE* instance;
    std::string bone;
    bool hasBone;
    float duration;
    float elapsed = 0.0f;
};

}  // namespace

// Returns the first node of the type in list order, or null. The walk starts at next because the
// member itself is the list head and not an effect.
PLAYERTEMPEFFECT* BASEPLAYER::FindTempEffect(BYTE type) const {
    for (LIST* node = tempEffects.next; node; node = node->next)
        if (baseplayer_effects_Node(node)->EffectType == type) return baseplayer_effects_Node(node);
    return nullptr;
}

std::size_t BASEPLAYER::GetTempEffectCount() const {
    std::size_t count = 0;
    for (LIST* node = tempEffects.next; node; node = node->next) ++count;
    return count;
}

// Packs a strength into one byte: every full 16 points count as 8. A strength of 40 gives
// floor(2.5) = 2 and so 16, anything under 16 gives 0, and 512 would give 256 and is capped at
// 255. The negated comparison also sends NaN to 0.
BYTE BASEPLAYER::EffectLevel(float strength) {
    if (!(strength > 0.0f)) return 0;
    const float level = 8.0f * std::floor(strength / 16.0f);
    return level >= 255.0f ? BYTE{255} : static_cast<BYTE>(level);
}

// A strength under 0.1, negative ones included, weakens what is there and never creates a node.
// Otherwise the first node of the type is changed, or a new one is appended when there is none.
void BASEPLAYER::SetTempEffect(BYTE type, float strength, float duration, std::int32_t sourceId,
                               std::uint16_t weaponId) {
    // The values come with damage from peers. What is not a number would never weaken nor
    // run out once added to a node, and would be published as a level-0 entry.
    if (!std::isfinite(strength) || !std::isfinite(duration)) return;
    const bool publish = context && context->isServer && appState;
    const bool logged = GetDebugLevel() >= 3;
    if (strength < 0.1f) {
        // Weakening walks every node of the type; the first to run out alone goes.
        bool deleted = false;
        std::uint16_t listedWeapon = weaponId;
        for (LIST* node = tempEffects.next; node; node = node->next) {
            PLAYERTEMPEFFECT* effect = baseplayer_effects_Node(node);
            if (effect->EffectType != type) continue;
            // The strength is added even when it is a reduction: 50 with -20 leaves 30 and the
            // node stays, while 0.5 with -0.45 falls under 0.1 and the node goes.
            effect->Strength += strength;
            if (effect->Strength < 0.1f) {
                listedWeapon = effect->WeaponID;
                // This may run from inside the node's own Process call. The flag tells
                // UpdateTempEffects not to touch the node again.
                if (effect == processingEffect) processingDeleted = true;
                delete effect;
                deleted = true;
                // The node is freed, so the loop must not go on to read its next pointer.
                break;
            }
        }
        if (!deleted) return;
        // The entry is listed under the weapon the effect came with.
        if (publish) PublishTempEffect(type, -1.0f, GetPlayerNumber(), listedWeapon);
        if (logged) LogMessage("BASEPLAYER::SetTempEffect() - Effect deleted %i", type);
        return;
    }

    PLAYERTEMPEFFECT* effect = FindTempEffect(type);
    if (!effect) {
        PLAYERTEMPEFFECT* made = PLAYERTEMPEFFECT::Create(context, type, strength, duration,
                                                          static_cast<PLAYER*>(this),
                                                          static_cast<std::uint32_t>(sourceId), weaponId);
        if (made) tempEffects.Append(made);
        if (publish) PublishTempEffect(type, strength, GetPlayerNumber(), weaponId);
        if (logged) LogMessage("BASEPLAYER::SetTempEffect() - Effect added %i", type);
        return;
    }

    // The lower bound also keeps the division below away from zero.
    if (duration > 0.01f) {
        // What is left of the old effect spread over the new duration, plus the new one.
        const float old = effect->Strength;
        // 60 with 5 seconds left, renewed by 40 over 10 seconds, becomes 60 * 5 / 10 + 40 = 70 and
        // counts as another stack. Renewed by 20 it becomes 50, which is weaker than before.
        const float now = old * effect->Duration / duration + strength;
        if (now > old)
            ++effect->StackCount;
        else if (now < old)
            effect->StackCount =
                std::max(1, static_cast<std::int32_t>(std::floor((old - now) / old * static_cast<float>(effect->StackCount))));
        effect->Strength = now;
        effect->Duration = duration;
    } else if (auto* shield = dynamic_cast<SHIELDEFFECT*>(effect)) {
        // A shield renewed without a duration starts its pool afresh.
        shield->Pool = strength;
    } else if (type == 4) {
        // This type takes the new strength as it is, where the other types add it up.
        effect->Strength = strength;
    } else {
        effect->Strength += strength;
    }
    // Uses the weapon held by the node, not the argument, because the weapon is part of the key
    // that finds the listed entry.
    if (publish) PublishTempEffect(type, effect->Strength, GetPlayerNumber(), effect->WeaponID);
    if (logged) LogMessage("BASEPLAYER::SetTempEffect() - Effect changed %i", type);
}

// Reads the whole blob, edits a copy and writes it back. An entry is found by type, player number
// and weapon together; a strength of 0.001 or less removes it, and a greater one updates or
// appends it.
void BASEPLAYER::PublishTempEffect(BYTE type, float strength, std::uint16_t playerNumber, std::uint16_t weaponId) {
    if (!appState) return;
    const BYTE* data = nullptr;
    WORD size = 0;
    appState->GetBlob(2, &data, &size);
    std::vector<BYTE> blob;
    if (data && size) blob.assign(data, data + size);
    blob.resize(blob.size() / EffectEntrySize * EffectEntrySize);  // a torn tail is no entry

    const BYTE level = EffectLevel(strength);
    const std::size_t entries = blob.size() / EffectEntrySize;
    for (std::size_t i = 0; i < entries; ++i) {
        BYTE* entry = blob.data() + i * EffectEntrySize;
        // Numbers are stored low byte first: bytes 0x34, 0x12 read as 0x1234.
        const auto number = static_cast<std::uint16_t>(entry[2] | entry[3] << 8);
        const auto weapon = static_cast<std::uint16_t>(entry[4] | entry[5] << 8);
        if (entry[0] != type || number != playerNumber || weapon != weaponId) continue;
        if (strength > 0.001f) {
            // Skips the write when the level is practically the same. Strengths 40 and 47 both
            // give level 16, so the blob is left alone.
            if (std::abs(static_cast<int>(entry[1]) - static_cast<int>(level)) < 2) return;
            entry[1] = level;
        } else {
            // The last entry fills the gap, so the order of entries is not kept. If the removed
            // entry is itself the last, source and target are the same bytes, which memmove
            // allows.
            std::memmove(entry, blob.data() + blob.size() - EffectEntrySize, EffectEntrySize);
            blob.resize(blob.size() - EffectEntrySize);
        }
        appState->SetBlob(2, blob.empty() ? nullptr : blob.data(), static_cast<WORD>(blob.size()));
        return;
    }
    // Removing what is not listed changes nothing: a level-0 entry would make the
    // other clients create the effect.
    if (strength <= 0.001f) return;
    // A full list leaves the effect unlisted; the player's own node is not affected.
    if (blob.size() + EffectEntrySize > baseplayer_effects_BlobLimit) return;
    const BYTE entry[EffectEntrySize] = {type,
                                         level,
                                         static_cast<BYTE>(playerNumber & 0xFF),
                                         static_cast<BYTE>(playerNumber >> 8),
                                         static_cast<BYTE>(weaponId & 0xFF),
                                         static_cast<BYTE>(weaponId >> 8)};
    blob.insert(blob.end(), entry, entry + EffectEntrySize);
    appState->SetBlob(2, blob.data(), static_cast<WORD>(blob.size()));
}

// Counts durations down and runs the effects that want processing. Process can lead to the current
// node's deletion, the player's death or a cleared list, so each is checked before the walk goes
// on.
void BASEPLAYER::UpdateTempEffects(float time, float dt) {
    if (dead) return;
    clearingEffects = false;  // nothing is being cleared before the walk
    // A long frame takes at most half a second off a duration.
    const float step = std::min(dt, 0.5f);
    for (LIST* node = tempEffects.next; node;) {
        PLAYERTEMPEFFECT* effect = baseplayer_effects_Node(node);
        // An effect whose duration is zero or negative does not time out here.
        if (effect->Duration > 0.0f) {
            effect->Duration -= step;
            if (effect->Duration < 0.1f) {
                // The next node, type and weapon are all taken before the delete, since they
                // cannot be read from the node afterwards.
                node = node->next;
                const BYTE type = effect->EffectType;
                const std::uint16_t weapon = effect->WeaponID;
                delete effect;
                // Other clients keep a listed effect until it leaves the list.
                if (context && context->isServer && appState)
                    PublishTempEffect(type, -1.0f, GetPlayerNumber(), weapon);
                continue;
            }
        }
        if (effect->EffectFlags & PLAYERTEMPEFFECT::FlagProcess) {
            // SetTempEffect and RemoveTempEffectsFrom compare against this pointer to report that
            // they deleted the node being processed.
            processingEffect = effect;
            processingDeleted = false;
            effect->Process(time, step);
            processingEffect = nullptr;
            if (processingDeleted) return;  // the node is gone, and with it the way on
            if (dead) return;
            // ClearTempEffects ran during Process and freed this node with the rest. It reports
            // that through this flag and not through processingDeleted.
            if (clearingEffects) {
                clearingEffects = false;
                return;
            }
        }
        // Read only after Process, so a following node that was unlinked meanwhile is not visited.
        node = node->next;
    }
}

void BASEPLAYER::UpdateTempEffectGfx(float time, float dt) {
    // No reseeding here: rules share the C library's generator, and a reseed from the
    // clock every drawn frame would make their draws repeat in step with it.
    for (LIST* node = tempEffects.next; node; node = node->next) {
        PLAYERTEMPEFFECT* effect = baseplayer_effects_Node(node);
        if (effect->EffectFlags & PLAYERTEMPEFFECT::FlagDraw) effect->Draw(time, dt, renderPosition, body.get());
    }
}

// Leaves clearingEffects set, which stops a walk that is under way; the next UpdateTempEffects
// resets it.
void BASEPLAYER::ClearTempEffects() {
    clearingEffects = true;
    // Takes the head anew each round, so the loop ends only because each delete unlinks its node.
    while (LIST* node = tempEffects.next) {
        node->ReleaseData();
        delete node;  // unlinks itself
    }
    if (appState) appState->SetBlob(2, nullptr, 0);
    speedFactor = 1.0f;
}

// Works in two passes: the first picks the source of the strongest remaining effect as heir, the
// second hands the leaving source's effects to it. Without an heir those effects are deleted.
void BASEPLAYER::RemoveTempEffectsFrom(std::int32_t sourceId) {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    std::int32_t heir = 0;
    std::int32_t strongest = 0;
    for (LIST* node = tempEffects.next; node; node = node->next) {
        const PLAYERTEMPEFFECT* effect = baseplayer_effects_Node(node);
        const auto source = static_cast<std::int32_t>(effect->ApplierID);
        if (source == sourceId || !(effect->Strength > static_cast<float>(strongest))) continue;
        // An heir needs a positive id and an actor still in the world. With no world there is no
        // heir.
        if (!world || source <= 0 || !world->GetActor(effect->ApplierID)) continue;
        heir = source;
        strongest = static_cast<std::int32_t>(effect->Strength);
    }
    const bool publish = context && context->isServer && appState;
    for (LIST* node = tempEffects.next; node;) {
        PLAYERTEMPEFFECT* effect = baseplayer_effects_Node(node);
        node = node->next;
        if (static_cast<std::int32_t>(effect->ApplierID) != sourceId) continue;
        if (heir > 0) {
            // Only the applier changes. Type and weapon stay, so the published entry still matches
            // and needs no update.
            effect->ApplierID = static_cast<std::uint32_t>(heir);
            continue;
        }
        const BYTE type = effect->EffectType;
        const std::uint16_t weapon = effect->WeaponID;
        if (effect == processingEffect) processingDeleted = true;
        delete effect;
        if (publish) PublishTempEffect(type, -1.0f, GetPlayerNumber(), weapon);
    }
}

// Reads the type from offset 8 and fills in the applier at 0, weapon at 4, strength at 12,
// duration at 16 and interval at 20. If no such effect exists, the record stays as the caller left
// it.
void BASEPLAYER::AnswerTempEffectQuery(BYTE record[24]) const {
    if (!record) return;
    std::int32_t type = 0;
    std::memcpy(&type, record + 8, sizeof type);
    // Without the range check the cast to a byte would wrap, and 260 would be answered as type 4.
    if (type < 0 || type > 255) return;
    const PLAYERTEMPEFFECT* effect = FindTempEffect(static_cast<BYTE>(type));
    if (!effect) return;
    const auto* shield = dynamic_cast<const SHIELDEFFECT*>(effect);
    const auto* dot = dynamic_cast<const DAMAGEOVERTIMETEMPEFFECTBASE*>(effect);
    // A shield answers with its pool instead of its strength.
    const float strength = shield ? shield->Pool : effect->Strength;
    // Effects that are not damage over time report a fixed interval of 0.01.
    const float interval = dot ? dot->TickInterval : 0.01f;
    std::memcpy(record, &effect->ApplierID, 4);
    std::memcpy(record + 4, &effect->WeaponID, 2);
    std::memcpy(record + 12, &strength, 4);
    std::memcpy(record + 16, &effect->Duration, 4);
    std::memcpy(record + 20, &interval, 4);
}

void BASEPLAYER::AttachEffectSprite(const char* bone, const char* script, float duration) {
    if (!EffectsOn() || !context->effectScripts) return;
    FXHANDLE* instance = context->effectScripts->CreateEffect(script);
    if (!instance) return;
    // The sprite now owns the instance, and deleting the sprite is what releases it.
    effectSprites.Append(new baseplayer_effects_Sprite(context->effectScripts, instance, bone, duration));
}

std::size_t BASEPLAYER::GetEffectSpriteCount() const {
    std::size_t count = 0;
    for (LIST* node = effectSprites.next; node; node = node->next) ++count;
    return count;
}

void BASEPLAYER::UpdateEffectSprites(float, float dt) {
    for (LIST* node = effectSprites.next; node;) {
        auto* sprite = static_cast<baseplayer_effects_Sprite*>(node);
        // Taken first because the sprite may be deleted at the end of the round.
        node = node->next;
        // Position and direction used when the sprite has no bone, the body is absent or the bone
        // is not found.
        kvVector3 place = renderPosition;
        kvVector3 facing{0.0f, 1.0f, 0.0f};
        kvTransform bone{};
        if (sprite->hasBone && body && body->FindBone(sprite->bone.c_str(), bone)) {
            place = bone.Translation;
            kvTransform_GetForward(&bone, &facing);
        }
        // A sprite without a duration is shown whole at once rather than dividing by zero.
        const bool timed = sprite->duration > 0.0f;
        // With a duration of 2, 0.5 elapsed and a dt of 0.1, progress is 0.25 and step is 0.05.
        const float progress = timed ? sprite->elapsed / sprite->duration : 1.0f;
        const float step = timed ? dt / sprite->duration : 1.0f;
        if (sprite->registry)
            sprite->registry->TriggerEffect(sprite->instance, progress, step, place, place, facing);
        // Advanced after the trigger, so a timed sprite starts at progress 0. One without a
        // duration is deleted after its first showing, as soon as dt is above zero.
        sprite->elapsed += dt;
        if (sprite->elapsed > sprite->duration) delete sprite;
    }
}

/*
 * Maps a one-byte effect code to its table row and builds the matching effect, or a plain one that
 * does nothing when the code has no maker. Create is the checked way in: it refuses strengths and
 * durations that are not finite, then looks up the row, calls its maker and writes the row's debug
 * line. The base class supplies empty Process, Draw and ModifyDamage steps for the kinds to
 * override. It also lends them shared helpers for bones, random numbers and a light that is taken
 * on first use and given back by the destructor.
 */
#include "worldactor/shot/playertempeffect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "engine/World/light.h"
#include "gamebase/actorobject.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "platform/testing.h"
#include "platform/win32/kernel.h"
#include "worldactor/shot/doteffects.h"
#include "worldactor/shot/sphereeffects.h"

namespace {

constexpr BYTE playertempeffect_P = PLAYERTEMPEFFECT::FlagProcess;
constexpr BYTE playertempeffect_D = PLAYERTEMPEFFECT::FlagDraw;
constexpr BYTE playertempeffect_M = PLAYERTEMPEFFECT::FlagModifyDamage;
// Marks a number column that does not apply to a row. Zero could not serve, since rows such as
// code 14 hold 0.0 as a value of their own.
constexpr float playertempeffect_None = -1.0f;

// Codes 1-22 and 30-37; every other code makes a plain effect. A row without a maker would
// make a plain effect of its code, so the carrier's list, its renewals and the published
// list keep working for it.
constexpr std::array<PLAYERTEMPEFFECT::TypeInfo, 30> playertempeffect_Types{{
    {1, "POISONTEMPEFFECT", "DAMAGEOVERTIMETEMPEFFECTBASE", 2.0f, 0.25f, playertempeffect_P | playertempeffect_D,
     nullptr, false, &tempeffect::MakePoison},
    {2, "STUNTEMPEFFECT", "PLAYERTEMPEFFECT", 2.0f, 0.2f, playertempeffect_P | playertempeffect_D, nullptr, false,
     &tempeffect::MakeStun},
    {3, "DEFLECTORTEMPEFFECT", "SHIELDEFFECT", playertempeffect_None, 0.5f, playertempeffect_D | playertempeffect_M,
     nullptr, false, &tempeffect::MakeDeflector},
    {4, "HEALTEMPEFFECT", "PLAYERTEMPEFFECT", 2.0f, 0.1f, playertempeffect_P | playertempeffect_D, nullptr, false,
     &tempeffect::MakeHeal},
    {5, "LIGHTTEMPEFFECT", "PLAYERTEMPEFFECT", playertempeffect_None, playertempeffect_None, playertempeffect_D,
     nullptr, false, &tempeffect::MakeLight},
    {6, "BURNTEMPEFFECT", "DAMAGEOVERTIMETEMPEFFECTBASE", 2.0f, 0.1f, playertempeffect_P | playertempeffect_D, nullptr,
     false, &tempeffect::MakeBurn},
    {7, "XRAYTEMPEFFECT", "DAMAGEOVERTIMETEMPEFFECTBASE", 2.0f, 0.2f, playertempeffect_P | playertempeffect_D, nullptr,
     false, &tempeffect::MakeXRay},
    {8, "HEALSPHERE", "PLAYERTEMPEFFECT", 4.0f, 0.2f, playertempeffect_P | playertempeffect_D, nullptr, false, &tempeffect::MakeSphere},
    {9, "DEFLECTORSPHERE", "PLAYERTEMPEFFECT", 10.0f, 0.2f, playertempeffect_P | playertempeffect_D, nullptr, false,
     &tempeffect::MakeSphere},
    {10, "DAMAGEBOOSTTEMPEFFECT", "PLAYERTEMPEFFECT", 2.0f, 0.4f, playertempeffect_D | playertempeffect_M, nullptr,
     false, &tempeffect::MakeDamageBoost},
    {11, "DAMAGEBOOSTSPHERE", "PLAYERTEMPEFFECT", 4.0f, 0.1f, playertempeffect_P | playertempeffect_D, nullptr, false,
     &tempeffect::MakeSphere},
    {12, "ABSORBERTEMPEFFECT", "SHIELDEFFECT", playertempeffect_None, 0.5f, playertempeffect_D | playertempeffect_M,
     nullptr, false, &tempeffect::MakeAbsorber},
    {13, "ABSORBERSPHERE", "PLAYERTEMPEFFECT", 10.0f, 0.2f, playertempeffect_P | playertempeffect_D, nullptr, false,
     &tempeffect::MakeSphere},
    {14, "STEALTHTEMPEFFECT", "PLAYERTEMPEFFECT", playertempeffect_None, 0.0f, playertempeffect_D, nullptr, false,
     &tempeffect::MakeStealth},
    {15, "ANTIPOISONSPHERE", "PLAYERTEMPEFFECT", 2.0f, 0.1f, playertempeffect_P | playertempeffect_D, nullptr, false,
     &tempeffect::MakeSphere},
    {16, "CATHARSISSPHERE", "PLAYERTEMPEFFECT", 3.0f, 0.2f, playertempeffect_P | playertempeffect_D, nullptr, false,
     &tempeffect::MakeSphere},
    {17, "TRUESIGHTSPHERE", "PLAYERTEMPEFFECT", 2.5f, 0.2f, playertempeffect_P | playertempeffect_D, nullptr, false,
     &tempeffect::MakeSphere},
    {18, "CONTAMINATIONTEMPEFFECT", "PLAYERTEMPEFFECT", 2.0f, 0.2f, playertempeffect_P | playertempeffect_D, nullptr,
     false, &tempeffect::MakeContamination},
    {19, "ENERGYTEMPEFFECT", "DAMAGEOVERTIMETEMPEFFECTBASE", 2.0f, 0.2f, playertempeffect_P | playertempeffect_D,
     nullptr, false, &tempeffect::MakeEnergy},
    {20, "PROTECTORTEMPEFFECT", "SHIELDEFFECT", playertempeffect_None, 0.5f, playertempeffect_D | playertempeffect_M,
     nullptr, false, &tempeffect::MakeProtector},
    {21, "PROTECTORSPHERE", "PLAYERTEMPEFFECT", 10.0f, 0.2f, playertempeffect_P | playertempeffect_D, nullptr, false,
     &tempeffect::MakeSphere},
    {22, "STUNSPHERE", "PLAYERTEMPEFFECT", 4.0f, 0.1f, playertempeffect_P | playertempeffect_D, nullptr, false,
     &tempeffect::MakeSphere},
    {30, "NANITEEFFECT", "PLAYERTEMPEFFECT", playertempeffect_None, playertempeffect_None, playertempeffect_P,
     "NANITE ACTIVITY: %0.3f\n", false, &tempeffect::MakeNaniteActivity},
    {31, "NANITEEFFECTFORCE", "PLAYERTEMPEFFECT", playertempeffect_None, 0.0f, playertempeffect_D | playertempeffect_M,
     "NANITE EFFECT FORCE created: %0.3f\n", true, &tempeffect::MakeNaniteProtection},
    {32, "NANITEEFFECTPIERCING", "PLAYERTEMPEFFECT", playertempeffect_None, 0.0f,
     playertempeffect_D | playertempeffect_M, "NANITE EFFECT PIERCING created: %0.3f\n", true, &tempeffect::MakeNaniteProtection},
    {33, "NANITEEFFECTFIRE", "PLAYERTEMPEFFECT", playertempeffect_None, 0.0f, playertempeffect_D | playertempeffect_M,
     "NANITE EFFECT FIRE created: %0.3f\n", true, &tempeffect::MakeNaniteProtection},
    {34, "NANITEEFFECTENERGY", "PLAYERTEMPEFFECT", playertempeffect_None, 0.0f,
     playertempeffect_D | playertempeffect_M, "NANITE EFFECT ENERGY created: %0.3f\n", true, &tempeffect::MakeNaniteProtection},
    {35, "NANITEEFFECTXRAY", "PLAYERTEMPEFFECT", playertempeffect_None, 0.0f, playertempeffect_D | playertempeffect_M,
     "NANITE EFFECT XRAY created: %0.3f\n", true, &tempeffect::MakeNaniteProtection},
    {36, "NANITEEFFECTPOISON", "PLAYERTEMPEFFECT", playertempeffect_None, 0.0f,
     playertempeffect_D | playertempeffect_M, "NANITE EFFECT POISON created: %0.3f\n", true, &tempeffect::MakeNaniteProtection},
    {37, "NANITEEFFECTHEAL", "PLAYERTEMPEFFECT", 2.0f, 0.0f, playertempeffect_P | playertempeffect_D, nullptr, false,
     &tempeffect::MakeNaniteHeal},
}};

// FindEffectBone picks from this list by its size, so names can be added or dropped without
// touching the code there.
constexpr const char* playertempeffect_BipedBones[] = {
    "BIP01 SPINE",   "BIP01 HEAD",   "BIP01 L UPPERARM", "BIP01 R UPPERARM", "BIP01 L HAND",  "BIP01 R HAND",
    "BIP01 R CALF",  "BIP01 L CALF", "BIP01 SPINE1",     "BIP01 SPINE2",     "BIP01 SPINE3",
};
constexpr const char* playertempeffect_GenericBones[] = {
    "BONE01", "BONE02", "BONE03", "BONE04", "BONE05", "BONE06",
    "BONE07", "BONE08", "BONE09", "BONE10", "BONE11", "BONE12",
};

}  // namespace

// Stores strength and duration unchecked; the test for finite values is in Create, and code that
// constructs an effect directly goes round it. Random gets its own seed, apart from the shared
// crt::rand sequence that the bone picks use.
PLAYERTEMPEFFECT::PLAYERTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                                   std::uint32_t applierId, std::uint16_t weaponId)
    : context(context),
      Target(target),
      Random(platform::RandomU32()),
      ApplierID(applierId),
      EffectType(type),
      WeaponID(weaponId),
      Strength(strength),
      Duration(duration) {
    // No light slot here: a world has 256 of them for every shot, weapon and effect, and
    // only the effects that light something take one, when they first draw.
}

PLAYERTEMPEFFECT::~PLAYERTEMPEFFECT() {
    // The light goes back to the world it was taken from, which is why lightWorld is kept beside
    // it instead of being looked up through the context again.
    if (Light) kvWorld_RemoveLight(lightWorld, Light);
    Light = nullptr;
    lightWorld = nullptr;
    context = nullptr;
    Target = nullptr;
    OutputDebugStringA("PLAYERTEMPEFFECT: Effect deleted!\n");
    // The list node unlinks itself.
}

// Searches the rows in order; the codes are unique, so the first match is the one. Codes in the
// gaps, such as 0 or 25, give null. The row lives in a constant table, so the pointer stays valid
// and must not be freed.
const PLAYERTEMPEFFECT::TypeInfo* PLAYERTEMPEFFECT::FindTypeInfo(BYTE code) {
    for (const TypeInfo& row : playertempeffect_Types)
        if (row.code == code) return &row;
    return nullptr;
}

PLAYERTEMPEFFECT* PLAYERTEMPEFFECT::Create(HOSTCONTEXT* context, std::uint32_t typeCode, float strength,
                                           float duration, PLAYER* target, std::uint32_t applierId,
                                           std::uint16_t weaponId) {
    // The low byte alone selects the effect: 0x10A and 0x0A both mean code 10.
    const auto type = static_cast<BYTE>(typeCode & 0xFF);
    // The strength and the duration come from peers; what is not a number never runs out
    // nor weakens, so it is refused.
    if (!std::isfinite(strength) || !std::isfinite(duration)) {
        // The refusal is logged with the values received, and the caller gets null.
        WriteDebugLine("PLAYERTEMPEFFECT: Effect %u refused, strength %0.3f duration %0.3f\n",
                       static_cast<unsigned>(type), static_cast<double>(strength), static_cast<double>(duration));
        return nullptr;
    }
    const TypeInfo* row = FindTypeInfo(type);
    PLAYERTEMPEFFECT* made = nullptr;
    // Two cases fall through to the plain effect: a code without a row, and a row whose maker is
    // null.
    if (row && row->make) {
        made = row->make(context, type, strength, duration, target, applierId, weaponId);
    } else {
        // The nothrow form answers null when memory runs out, so that failure reaches the caller
        // as a null result like the refusal above.
        made = new (std::nothrow) PLAYERTEMPEFFECT(context, type, strength, duration, target, applierId, weaponId);
        // A known code without a maker is reported by name; a code without a row becomes a plain
        // effect silently.
        if (made && row)
            WriteDebugLine("PLAYERTEMPEFFECT: %s is not available, effect %u does nothing\n", row->className,
                           static_cast<unsigned>(type));
    }
    if (!made) return nullptr;
    if (row && row->createdLine) {
        // The cap alters the number in the log line, not the strength the effect was built with.
        const float shown = row->capsLoggedStrength ? std::min(strength, NaniteLogCap) : strength;
        // The row's text is used as the format and gets a single double, so a new createdLine must
        // contain exactly one floating-point conversion.
        WriteDebugLine(row->createdLine, static_cast<double>(shown));
    }
    return made;
}

// Empty on purpose for plain effects: they can be carried and stepped like any other without
// changing anything.
void PLAYERTEMPEFFECT::Process(float, float) {}

void PLAYERTEMPEFFECT::Draw(float, float, const kvVector3&, ACTOROBJECT*) {}

// Leaves the damage values untouched and answers false; a kind that alters damage overrides it.
bool PLAYERTEMPEFFECT::ModifyDamage(DAMAGEINFO*, float, float[DamageKinds]) { return false; }

bool PLAYERTEMPEFFECT::FindEffectBone(ACTOROBJECT* animated, kvTransform& out) {
    // Leaves before the biped test, so a call without an object does not count as a failed bone
    // search.
    if (!animated) return false;
    if (UseBipedBones) {
        // One random name is tried per call. A single miss switches this effect to the generic
        // names for the rest of its life, even if other biped names would have matched.
        const int pick = crt::rand() % static_cast<int>(std::size(playertempeffect_BipedBones));
        if (animated->FindBone(playertempeffect_BipedBones[pick], out)) return true;
        UseBipedBones = 0;  // not a biped: never asked again
    }
    // Reached in the same call after a biped miss, so that call can still succeed. The generic
    // pick may miss as well, so the caller must check the answer before using the transform.
    const int pick = crt::rand() % static_cast<int>(std::size(playertempeffect_GenericBones));
    return animated->FindBone(playertempeffect_GenericBones[pick], out);
}

int PLAYERTEMPEFFECT::RandomInt(int low, int high) {
    // The distribution requires low <= high, so swapped bounds are put in order. Both ends can
    // come up: RandomInt(5, 2) gives 2, 3, 4 or 5.
    if (low > high) std::swap(low, high);
    return std::uniform_int_distribution<int>(low, high)(Random);
}

// Takes a light at the first call that can get one and answers the same one afterwards. Null is a
// normal result, so callers must test for it.
DynamicLight* PLAYERTEMPEFFECT::TakeLight() {
    if (Light) return Light;
    if (!context || !context->effectsOn) return nullptr;  // lights are visuals
    WORLDMGR* world = context->worldManager;
    kvWorld* engineWorld = world ? world->GetEngineWorld() : nullptr;
    if (!engineWorld) return nullptr;
    Light = kvWorld_AddLight(engineWorld);
    // Set together with Light, so the destructor has the matching world. If no light was free,
    // both stay null and the next call tries again.
    if (Light) lightWorld = engineWorld;
    return Light;
}

void PLAYERTEMPEFFECT::WriteDebugLine(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    // Writes at most 511 characters and a terminating zero; a longer line is cut instead of
    // running past the buffer.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    OutputDebugStringA(line);
}

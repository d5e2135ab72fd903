/*
 * Builds the description of one hit: who dealt it, with what, and the lists of instant energies
 * and lasting effects it carries. The main constructor cleans the factor, lets FillFromDamageDef
 * read the weapon and damage rows, and then logs the result; the fixed-amount constructor skips
 * the rows and writes a single entry. Numbers that are not finite become 0 on the way in from the
 * rows, so one bad value does not spread through the products. The log is a single object shared
 * by all instances, opened by the first row-based damage whose context asks for it and kept until
 * CloseLog.
 */
#include "worldactor/shot/damageinfo.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "definitions/weapondefs.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "worldactor/charsys/itemlookups.h"

namespace {

constexpr float damageinfo_MinFactor = 0.00005f;
constexpr float damageinfo_MinEffect = 0.05f;
constexpr std::uint32_t damageinfo_NameQuery = 1001;
constexpr std::int32_t damageinfo_ByteLimit = 255;

// Main thread only, as every damage is.
std::unique_ptr<OBJECTLOG>& damageinfo_Log() {
    // Empty until OpenLog fills it, and empty again after CloseLog; the reference lets both
    // replace the log in place.
    static std::unique_ptr<OBJECTLOG> log;
    return log;
}

// What a row or a caller gives that is no number counts as no damage.
float damageinfo_Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

// A kind that does not fit its byte would wrap onto a real one: it becomes one nobody applies.
BYTE damageinfo_Kind(std::int32_t kind) {
    // A kind of 300 would wrap to 44; here it becomes 255, as does -1.
    return kind >= 0 && kind <= damageinfo_ByteLimit ? static_cast<BYTE>(kind) : static_cast<BYTE>(damageinfo_ByteLimit);
}

float damageinfo_EnergyFloor(float amount) {
    if (amount > 0.0f && amount < 1.0f) return 1.0f;
    if (amount < 0.0f && amount > -damageinfo_MinEffect) return -damageinfo_MinEffect;
    return amount;
}

float damageinfo_EffectFloor(float strength) {
    if (strength > 0.0f && strength < damageinfo_MinEffect) return damageinfo_MinEffect;
    if (strength < 0.0f && strength > -damageinfo_MinEffect) return -damageinfo_MinEffect;
    return strength;
}

// The weapon's "Type" as the category of the cause.
BYTE damageinfo_Cause(std::int32_t type) {
    if (type >= 0 && type <= 1) return DAMAGEINFO::CauseMelee;
    if (type >= 2 && type <= 3) return DAMAGEINFO::CausePistol;
    if (type >= 4 && type <= 5) return DAMAGEINFO::CauseRifle;
    if (type >= 6 && type <= 7) return DAMAGEINFO::CauseHeavy;
    if (type >= 8 && type <= 10) return DAMAGEINFO::CausePsi;
    if (type == 11) return DAMAGEINFO::CauseDrone;
    if (type >= 14 && type <= 15) return DAMAGEINFO::CauseHacknet;
    if (type >= 16 && type <= 18) return DAMAGEINFO::CauseInjector;
    if (type == 32) return DAMAGEINFO::CauseType32;
    return DAMAGEINFO::CauseUnknown;
}

// Setting 255 truncated to 1: damage comes from the weapon, not from the caller's factor.
bool damageinfo_WeaponDamageMode() {
    const float value = GPS::Entry255.Get(0.0f);
    // Tests the range instead of casting, so 1.7 counts as 1 and a NaN or huge setting is simply
    // off.
    return value >= 1.0f && value < 2.0f;
}

// The log labels of kinds 0-9; null where a kind has none.
const char* damageinfo_Label(BYTE kind) {
    static constexpr const char* labels[DAMAGEINFO::KindCount] = {"FUL", "FCR", "PCR", "FIR", "ENR",
                                                                  "XRR", "POR", nullptr, nullptr, "VHC"};
    // The bound also covers the 255 that damageinfo_Kind hands out; it has no label and is logged
    // as unusual.
    return kind < DAMAGEINFO::KindCount ? labels[kind] : nullptr;
}

// Causes without a line, CauseType32 among them, give null, and LogDamage then writes the cause as
// unknown.
const char* damageinfo_CauseLine(BYTE cause) {
    switch (cause) {
    case DAMAGEINFO::CauseMelee: return "DamageCause: Melee!";
    case DAMAGEINFO::CausePistol: return "DamageCause: Pistol!";
    case DAMAGEINFO::CauseRifle: return "DamageCause: Rifle!";
    case DAMAGEINFO::CauseHeavy: return "DamageCause: Heavy!";
    case DAMAGEINFO::CausePsi: return "DamageCause: PSI!";
    case DAMAGEINFO::CauseHacknet: return "DamageCause: Hacknet!";
    case DAMAGEINFO::CauseDrone: return "DamageCause: Drone!";
    case DAMAGEINFO::CauseInjector: return "DamageCause: Injector!";
    case DAMAGEINFO::CauseNoWeapon: return "DamageCause: No weapon!";
    default: return nullptr;
    }
}

const char* damageinfo_TypeLine(BYTE type) {
    switch (type) {
    case DAMAGEINFO::TypeDirect: return "DamageType: Direct!";
    case DAMAGEINFO::TypeCollision: return "DamageType: Collision!";
    case DAMAGEINFO::TypeArea: return "DamageType: Area!";
    case DAMAGEINFO::TypeOverTime: return "DamageType: Over Time!";
    default: return nullptr;
    }
}

}  // namespace

DAMAGEINFO::DAMAGEINFO(HOSTCONTEXT* context, BASEWORLDACTOR* applier, std::uint16_t weaponId, std::uint16_t damageId,
                       float factor, BYTE height, BYTE damageType, BYTE noImpact)
    : Applier(applier),
      Time(context ? context->time : 0.0f),
      DamageType(damageType),
      Height(height),
      DmgID(damageId),
      WeaponID(weaponId),
      NoImpact(noImpact) {
    // Opened before anything is filled in, so that the first damage of a session already gets its
    // lines.
    OpenLog(context);
    // A factor of 0 (bystanders of a bullet) is no damage at all rather than the least
    // hit; a negative one heals (the heal effects and spheres build theirs so).
    float f = damageinfo_Finite(factor);
    // Only positive factors are raised: 0.00001 becomes 0.00005, while 0 and negative ones pass
    // unchanged.
    if (f > 0.0f && f < damageinfo_MinFactor) f = damageinfo_MinFactor;
    DmgFac = f;
    // The zero test uses the cleaned factor, so a NaN from the caller also counts as no damage.
    FillFromDamageDef(context, f == 0.0f);
    LogDamage();
}

// Takes the damage id before the weapon id, the reverse of the constructor it calls. Both are
// 16-bit numbers, so the compiler does not notice a swap.
DAMAGEINFO::DAMAGEINFO(HOSTCONTEXT* context, std::uint16_t damageId, std::uint16_t weaponId,
                       BASEWORLDACTOR* applier, float factor, BYTE height)
    : DAMAGEINFO(context, applier, weaponId, damageId, factor, height, TypeCollision, 0) {}

// For a plain amount without weapon or damage row: one force entry of amount times factor. It
// opens no log, so its lines appear only if one is already open.
DAMAGEINFO::DAMAGEINFO(float time, BASEWORLDACTOR* applier, std::int32_t amount, float factor, BYTE height,
                       BYTE damageType, std::uint16_t soundId, BYTE noImpact)
    : Applier(applier),
      Time(time),
      EnergyCount(1),
      DamageType(damageType),
      Height(height),
      HitVisual(1),
      DmgFac(damageinfo_Finite(factor)),
      SoundID(soundId),
      NoImpact(noImpact) {
    float value = damageinfo_Finite(static_cast<float>(amount) * DmgFac);
    // Any amount other than 0 counts for at least 1 either way: 10 x 0.05 = 0.5 becomes 1, and
    // -0.5 becomes -1.
    if (value > 0.0f && value < 1.0f) value = 1.0f;
    if (value < 0.0f && value > -1.0f) value = -1.0f;
    Energies[0] = DamageEnergy{KindForce, value, 0};
    LogDamage();
}

// Adds no entries and writes no log lines.
DAMAGEINFO::DAMAGEINFO(float time, BASEWORLDACTOR* applier, float factor, BYTE damageType)
    : Applier(applier), Time(time), DamageType(damageType), DmgFac(factor) {}

// Bounded by the array and not by EnergyCount, so a slot that is not in use yet can be reached
// too; an index outside the array gives null.
DamageEnergy* DAMAGEINFO::GetEnergy(int i) {
    return i >= 0 && i < MaxEntries ? &Energies[static_cast<std::size_t>(i)] : nullptr;
}
const DamageEnergy* DAMAGEINFO::GetEnergy(int i) const {
    return i >= 0 && i < MaxEntries ? &Energies[static_cast<std::size_t>(i)] : nullptr;
}
DamageEffect* DAMAGEINFO::GetEffect(int i) {
    return i >= 0 && i < MaxEntries ? &Effects[static_cast<std::size_t>(i)] : nullptr;
}
const DamageEffect* DAMAGEINFO::GetEffect(int i) const {
    return i >= 0 && i < MaxEntries ? &Effects[static_cast<std::size_t>(i)] : nullptr;
}

bool DAMAGEINFO::ScaleEnergy(int i, float factor) {
    // The negated comparison refuses 0, negative factors and NaN, so scaling cannot turn damage
    // into healing. On refusal the entry stays as it was.
    if (i < 0 || i >= EnergyCount || i >= MaxEntries || !(factor > 0.0f)) return false;
    Energies[static_cast<std::size_t>(i)].amount *= factor;
    return true;
}

// Changes the strength only; the duration of the effect stays.
bool DAMAGEINFO::ScaleEffect(int i, float factor) {
    if (i < 0 || i >= EffectCount || i >= MaxEntries || !(factor > 0.0f)) return false;
    Effects[static_cast<std::size_t>(i)].strength *= factor;
    return true;
}

OBJECTLOG* DAMAGEINFO::GetLog() { return damageinfo_Log().get(); }

// Without an open log this does nothing, so it can be called twice. A later damage whose context
// wants the log opens a new one.
void DAMAGEINFO::CloseLog() {
    std::unique_ptr<OBJECTLOG>& log = damageinfo_Log();
    if (!log) return;
    log->Write(true, "DAMAGEINFO - Log object successfully destroyed!");
    log->Close();
    log.reset();
}

void DAMAGEINFO::OpenLog(HOSTCONTEXT* context) {
    std::unique_ptr<OBJECTLOG>& log = damageinfo_Log();
    // An existing log ends the call here, which limits opening to once however many hits follow.
    if (!context || !context->damageLog || log) return;
    // A log whose file does not open stays, dropping its lines, rather than rotating the
    // files again on every hit.
    log = std::make_unique<OBJECTLOG>();
    if (log->Open("Damage")) log->Write(true, "DAMAGEINFO - Log object successfully created!");
}

// Fills the cause, sound, visual and entries from the definitions. The order matters: the weapon
// id is reduced first because the lookups use it, and the factor is final before the entries are
// multiplied by it.
void DAMAGEINFO::FillFromDamageDef(HOSTCONTEXT*, bool noDamage) {
    // Ids above the base are brought back to the plain weapon id, so base + 5 is looked up as 5.
    // The base itself is left alone.
    if (WeaponID > WeaponFactoryBase) WeaponID = static_cast<std::uint16_t>(WeaponID - WeaponFactoryBase);
    const bool weaponMode = damageinfo_WeaponDamageMode();
    // In weapon mode the caller's factor gives way to 1, except for damage over time, whose factor
    // carries the amount itself.
    if (weaponMode && DamageType != TypeOverTime && !noDamage) DmgFac = 1.0f;
    if (WeaponID != 0) {
        const Def::Weapon* weapon = FindWeaponDef(WeaponID);
        DamageCause = weapon ? damageinfo_Cause(static_cast<std::int32_t>(weapon->Type)) : CauseUnknown;
        if (weapon) IsAggressive = weapon->IsAggressive ? 1 : 0;
    }
    if (weaponMode && !noDamage) {
        const float weaponDamage = damageinfo_Finite(GetWeaponDamage(WeaponID));
        // A weapon damage of 0 leaves the factor alone instead of wiping out the hit. A weapon
        // damage of 40 gives a factor of 40, and a row value of 0.5 then makes an energy of 20.
        DmgFac *= weaponDamage == 0.0f ? 1.0f : weaponDamage;
        DmgFac = damageinfo_Finite(DmgFac);
    }

    const Def::Damage* row = FindDamageDef(DmgID);
    if (!row) {
        if (OBJECTLOG* log = GetLog()) log->Write(true, "DAMAGEINFO - Can't create damage info (DmgID: %i)", DmgID);
        // Without a row no entries are added; the object can still be used, and the constructor
        // goes on to log it.
        return;
    }
    // Keeps the low 16 bits, so 65537 would become 1.
    SoundID = static_cast<std::uint16_t>(row->SoundId & 0xFFFF);
    HitVisual = static_cast<BYTE>(static_cast<std::int32_t>(row->Type));

    for (const Def::Detail::DamageInstantRow* instant : row->Instants) {
        // Rows beyond MaxEntries are dropped; null rows are skipped without taking a slot.
        if (EnergyCount >= MaxEntries) break;
        if (!instant) continue;
        float amount = 0.0f;
        // With no damage the entry is still made, with amount 0, so the kinds of the hit remain
        // visible to whoever reads it.
        if (!noDamage) {
            // Over time the factor is the amount and the row's value is ignored: a factor of 3
            // gives 3 for every instant row, whatever its value.
            amount = DamageType == TypeOverTime ? DmgFac : damageinfo_Finite(instant->Value) * DmgFac;
            amount = damageinfo_EnergyFloor(damageinfo_Finite(amount));
        }
        Energies[EnergyCount++] =
            DamageEnergy{damageinfo_Kind(static_cast<std::int32_t>(instant->Type)), amount, 0};
    }
    for (const Def::Detail::DamageDotRow* dot : row->Dots) {
        if (EffectCount >= MaxEntries) break;
        if (!dot) continue;
        float strength = 0.0f;
        if (!noDamage) {
            strength = damageinfo_Finite(dot->Value);
            // In weapon mode the factor already holds the weapon's damage, so the strength is
            // taken from the row alone; otherwise a value of 2 at a factor of 0.5 gives 1.
            if (!weaponMode) strength *= DmgFac;
            strength = damageinfo_EffectFloor(damageinfo_Finite(strength));
        }
        Effects[EffectCount++] = DamageEffect{damageinfo_Kind(static_cast<std::int32_t>(dot->Type)),
                                              static_cast<std::uint16_t>(dot->DotType & 0xFFFF), strength,
                                              damageinfo_Finite(dot->Length)};
    }
}

// Writes a summary line with the totals, then the cause, the type and a line per entry. It has to
// run after the entries are filled, and does nothing without an open log.
void DAMAGEINFO::LogDamage() const {
    OBJECTLOG* log = GetLog();
    if (!log) return;
    float energy = 0.0f, effect = 0.0f;
    for (int i = 0; i < EnergyCount && i < MaxEntries; ++i) energy += Energies[static_cast<std::size_t>(i)].amount;
    for (int i = 0; i < EffectCount && i < MaxEntries; ++i) effect += Effects[static_cast<std::size_t>(i)].strength;

    // The applier answers a pointer to its name; an answer without one counts as none.
    const char* name = nullptr;
    // The address of the pointer is passed along with its size, so the applier can write its name
    // pointer there. A refusal resets it, in case something was written anyway.
    if (Applier && !Applier->ProcessMessage(damageinfo_NameQuery, sizeof name, &name)) name = nullptr;
    char line[256];
    // The height is logged as three times the stored byte: 60 shows as 180.
    const double height = static_cast<double>(Height) * 3.0;
    if (name)
        std::snprintf(line, sizeof line,
                      "\nDAMAGEINFO - Time %1.3f Damage (%s): WeaponID %i, DmgID %i, DmgFac %0.3f, Energy %0.3f, "
                      "Effect %0.3f, Height %0.3f",
                      static_cast<double>(Time), name, WeaponID, DmgID, static_cast<double>(DmgFac),
                      static_cast<double>(energy), static_cast<double>(effect), height);
    else
        std::snprintf(line, sizeof line,
                      "\nDAMAGEINFO - Time %1.3f Damage (No Applier): WeaponID %i, DmgID %i, DmgFac %0.3f, Energy "
                      "%0.3f, Effect %0.3f, Height %0.3f",
                      static_cast<double>(Time), WeaponID, DmgID, static_cast<double>(DmgFac),
                      static_cast<double>(energy), static_cast<double>(effect), height);
    // The finished line goes in as an argument, so a percent sign in a name is not read as a
    // format. A name too long for the buffer is cut off by snprintf.
    log->Write(true, "%s", line);

    if (const char* cause = damageinfo_CauseLine(DamageCause))
        log->Write(false, "%s", cause);
    else
        log->Write(true, "Cause of damage is unknown!");
    if (const char* type = damageinfo_TypeLine(DamageType))
        log->Write(false, "%s", type);
    else
        log->Write(true, "Type of damage is unknown!");

    for (int i = 0; i < EnergyCount && i < MaxEntries; ++i) {
        const DamageEnergy& entry = Energies[static_cast<std::size_t>(i)];
        if (const char* label = damageinfo_Label(entry.kind))
            log->Write(false, "INS - %s: %0.3f", label, static_cast<double>(entry.amount));
        else
            log->Write(true, "Unusual Damage Type used! (%0.3f)", static_cast<double>(entry.amount));
    }
    // A lasting effect also logs its id and duration, but only when its kind has a label;
    // otherwise just the strength appears.
    for (int i = 0; i < EffectCount && i < MaxEntries; ++i) {
        const DamageEffect& entry = Effects[static_cast<std::size_t>(i)];
        if (const char* label = damageinfo_Label(entry.kind))
            log->Write(false, "DOT - %s: %0.3f, DoT: %i, Duration: %0.3f", label, static_cast<double>(entry.strength),
                       entry.dotId, static_cast<double>(entry.duration));
        else
            log->Write(true, "Unusual Damage Type used! (%0.3f)", static_cast<double>(entry.strength));
    }
}

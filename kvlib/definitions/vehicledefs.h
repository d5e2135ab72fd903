// The vehicle tables: their row classes.
// The column lists are in vehiclecolumns.h and the readers in vehicledefs.cpp, so code
// that only reads the fields does not compile them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "definitions/deftable.h"
#include "engine/Engine/vecmath.h"

namespace Def {

namespace CSV {
class Reader;
}  // namespace CSV

// Enumeration columns, held as the integer the file gives; values are the game's.
enum class VehicleArmorDamageType : std::int32_t {};
enum class VehicleFxType : std::int32_t {};
enum class VehicleSeatType : std::int32_t {};
enum class VehicleSeatAnimationType : std::int32_t {};
enum class VehicleSeatFlags : std::int32_t {};

namespace Detail {

// Row records: the columns of one CSV row of a grouped table but its EntryId.
struct VehicleArmorRow {
    explicit VehicleArmorRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    float ArmorValue = 0.0f;
    VehicleArmorDamageType DamageType{};
};
struct VehicleFxRow {
    explicit VehicleFxRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string BoneName;
    std::string EffectName;
    // Qualified: the field takes the name of its own type.
    Def::VehicleFxType VehicleFxType{};
};

}  // namespace Detail

// Slot 64, "Vehicles.csv".
struct Vehicle : Detail::Entry {
    explicit Vehicle(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string Name;
    std::int32_t Health = 0;
    float Weight = 0.0f;
    std::int32_t ArmorId = 0;
    std::int32_t ModelId = 0;
    std::int32_t EffectsId = 0;
    std::int32_t SoundId = 0;
    std::int32_t WheelCount = 0;
    float WheelSpeed = 0.0f;
    float Acceleration = 0.0f;
    float BrakeFactor = 0.0f;
    float FrictionForward = 0.0f;
    float FrictionDown = 0.0f;
    float FrictionSide = 0.0f;
    float TurnSpeed = 0.0f;
    float TurnDelay = 0.0f;
    float CollisionFront = 0.0f;
    float CollisionBack = 0.0f;
    float CollisionLeft = 0.0f;
    float CollisionRight = 0.0f;
    float TiltSpeed = 0.0f;
    float MaxDive = 0.0f;
    float GlideSpeed = 0.0f;
    float HoverMin = 0.0f;
    float HoverMax = 0.0f;
    float HoverLoop = 0.0f;
    bool ShowDebugBounce = false;
    std::vector<std::int32_t> SeatIds;
};

// Slot 65, "VehicleArmors.csv".
struct VehicleArmor : Detail::MultiEntry<Detail::VehicleArmorRow> {
    explicit VehicleArmor(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 66, "VehicleFx.csv".
struct VehicleFx : Detail::MultiEntry<Detail::VehicleFxRow> {
    explicit VehicleFx(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 67, "VehicleSeats.csv".
struct VehicleSeat : Detail::Entry {
    explicit VehicleSeat(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string Description;
    kvVector3 BasePosition{};
    kvVector3 BaseAngle{};
    kvVector3 LeavePosition{};
    kvVector3 LeaveAngle{};
    kvVector3 FirePosition{};
    float XLock = 0.0f;
    float YLock = 0.0f;
    float MinX = 0.0f;
    float MaxX = 0.0f;
    float TurnSpeed = 0.0f;
    bool ForceExternalCam = false;
    bool ShowPlayer = false;
    std::string SeatBone;
    std::string RotationBoneX;
    std::string RotationBoneY;
    std::string WeaponBone;
    std::int32_t WeaponId = 0;
    std::int32_t TechLevel = 0;
    float DamageFactor = 0.0f;
    float SeatOffsetY = 0.0f;
    VehicleSeatType Type{};
    VehicleSeatAnimationType AnimationType{};
    VehicleSeatFlags Flags{};
};

}  // namespace Def

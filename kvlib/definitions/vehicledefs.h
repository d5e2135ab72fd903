// The vehicle tables: their row classes, each with its column list.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "definitions/rowcolumns.h"

namespace Def {

// Enumeration columns, held as the integer the file gives; values are the game's.
enum class VehicleArmorDamageType : std::int32_t {};
enum class VehicleFxType : std::int32_t {};
enum class VehicleSeatType : std::int32_t {};
enum class VehicleSeatAnimationType : std::int32_t {};
enum class VehicleSeatFlags : std::int32_t {};

namespace Detail {

// Row records: the columns of one CSV row of a grouped table but its EntryId.
struct VehicleArmorRow {
    explicit VehicleArmorRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Float>("ArmorValue", &VehicleArmorRow::ArmorValue),
                          Col<ColumnType::Enum>("DamageType", &VehicleArmorRow::DamageType)};
    }

    float ArmorValue = 0.0f;
    VehicleArmorDamageType DamageType{};
};
struct VehicleFxRow {
    explicit VehicleFxRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::String>("BoneName", &VehicleFxRow::BoneName),
                          Col<ColumnType::String>("EffectName", &VehicleFxRow::EffectName),
                          Col<ColumnType::Enum>("VehicleFxType", &VehicleFxRow::VehicleFxType)};
    }

    std::string BoneName;
    std::string EffectName;
    // Qualified: the field takes the name of its own type.
    Def::VehicleFxType VehicleFxType{};
};

}  // namespace Detail

// Slot 64, "Vehicles.csv".
struct Vehicle : Detail::Entry {
    explicit Vehicle(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Vehicle::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Name", &Vehicle::Name),
                          Detail::Col<Detail::ColumnType::Int>("Health", &Vehicle::Health),
                          Detail::Col<Detail::ColumnType::Float>("Weight", &Vehicle::Weight),
                          Detail::Col<Detail::ColumnType::Int>("ArmorId", &Vehicle::ArmorId),
                          Detail::Col<Detail::ColumnType::Int>("ModelId", &Vehicle::ModelId),
                          Detail::Col<Detail::ColumnType::Int>("EffectsId", &Vehicle::EffectsId),
                          Detail::Col<Detail::ColumnType::Int>("SoundId", &Vehicle::SoundId),
                          Detail::Col<Detail::ColumnType::Int>("WheelCount", &Vehicle::WheelCount),
                          Detail::Col<Detail::ColumnType::Float>("WheelSpeed", &Vehicle::WheelSpeed),
                          Detail::Col<Detail::ColumnType::Float>("Acceleration", &Vehicle::Acceleration),
                          Detail::Col<Detail::ColumnType::Float>("BrakeFactor", &Vehicle::BrakeFactor),
                          Detail::Col<Detail::ColumnType::Float>("FrictionForward", &Vehicle::FrictionForward),
                          Detail::Col<Detail::ColumnType::Float>("FrictionDown", &Vehicle::FrictionDown),
                          Detail::Col<Detail::ColumnType::Float>("FrictionSide", &Vehicle::FrictionSide),
                          Detail::Col<Detail::ColumnType::Float>("TurnSpeed", &Vehicle::TurnSpeed),
                          Detail::Col<Detail::ColumnType::Float>("TurnDelay", &Vehicle::TurnDelay),
                          Detail::Col<Detail::ColumnType::Float>("CollisionFront", &Vehicle::CollisionFront),
                          Detail::Col<Detail::ColumnType::Float>("CollisionBack", &Vehicle::CollisionBack),
                          Detail::Col<Detail::ColumnType::Float>("CollisionLeft", &Vehicle::CollisionLeft),
                          Detail::Col<Detail::ColumnType::Float>("CollisionRight", &Vehicle::CollisionRight),
                          Detail::Col<Detail::ColumnType::Float>("TiltSpeed", &Vehicle::TiltSpeed),
                          Detail::Col<Detail::ColumnType::Float>("MaxDive", &Vehicle::MaxDive),
                          Detail::Col<Detail::ColumnType::Float>("GlideSpeed", &Vehicle::GlideSpeed),
                          Detail::Col<Detail::ColumnType::Float>("HoverMin", &Vehicle::HoverMin),
                          Detail::Col<Detail::ColumnType::Float>("HoverMax", &Vehicle::HoverMax),
                          Detail::Col<Detail::ColumnType::Float>("HoverLoop", &Vehicle::HoverLoop),
                          Detail::Col<Detail::ColumnType::Bool>("ShowDebugBounce", &Vehicle::ShowDebugBounce),
                          Detail::Col<Detail::ColumnType::IntList>("SeatIds", &Vehicle::SeatIds)};
    }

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
    explicit VehicleArmor(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &VehicleArmor::EntryId)};
    }
};

// Slot 66, "VehicleFx.csv".
struct VehicleFx : Detail::MultiEntry<Detail::VehicleFxRow> {
    explicit VehicleFx(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &VehicleFx::EntryId)};
    }
};

// Slot 67, "VehicleSeats.csv".
struct VehicleSeat : Detail::Entry {
    explicit VehicleSeat(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &VehicleSeat::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Description", &VehicleSeat::Description),
                          Detail::Col<Detail::ColumnType::Vec3>("BasePosition", &VehicleSeat::BasePosition),
                          Detail::Col<Detail::ColumnType::Vec3>("BaseAngle", &VehicleSeat::BaseAngle),
                          Detail::Col<Detail::ColumnType::Vec3>("LeavePosition", &VehicleSeat::LeavePosition),
                          Detail::Col<Detail::ColumnType::Vec3>("LeaveAngle", &VehicleSeat::LeaveAngle),
                          Detail::Col<Detail::ColumnType::Vec3>("FirePosition", &VehicleSeat::FirePosition),
                          Detail::Col<Detail::ColumnType::Float>("XLock", &VehicleSeat::XLock),
                          Detail::Col<Detail::ColumnType::Float>("YLock", &VehicleSeat::YLock),
                          Detail::Col<Detail::ColumnType::Float>("MinX", &VehicleSeat::MinX),
                          Detail::Col<Detail::ColumnType::Float>("MaxX", &VehicleSeat::MaxX),
                          Detail::Col<Detail::ColumnType::Float>("TurnSpeed", &VehicleSeat::TurnSpeed),
                          Detail::Col<Detail::ColumnType::Bool>("ForceExternalCam", &VehicleSeat::ForceExternalCam),
                          Detail::Col<Detail::ColumnType::Bool>("ShowPlayer", &VehicleSeat::ShowPlayer),
                          Detail::Col<Detail::ColumnType::String>("SeatBone", &VehicleSeat::SeatBone),
                          Detail::Col<Detail::ColumnType::String>("RotationBoneX", &VehicleSeat::RotationBoneX),
                          Detail::Col<Detail::ColumnType::String>("RotationBoneY", &VehicleSeat::RotationBoneY),
                          Detail::Col<Detail::ColumnType::String>("WeaponBone", &VehicleSeat::WeaponBone),
                          Detail::Col<Detail::ColumnType::Int>("WeaponId", &VehicleSeat::WeaponId),
                          Detail::Col<Detail::ColumnType::Int>("TechLevel", &VehicleSeat::TechLevel),
                          Detail::Col<Detail::ColumnType::Float>("DamageFactor", &VehicleSeat::DamageFactor),
                          Detail::Col<Detail::ColumnType::Float>("SeatOffsetY", &VehicleSeat::SeatOffsetY),
                          Detail::Col<Detail::ColumnType::Enum>("Type", &VehicleSeat::Type),
                          Detail::Col<Detail::ColumnType::Enum>("AnimationType", &VehicleSeat::AnimationType),
                          Detail::Col<Detail::ColumnType::Enum>("Flags", &VehicleSeat::Flags)};
    }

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

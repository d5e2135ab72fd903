// The vehicle tables: the column list of each row class.
#pragma once

#include <tuple>

#include "definitions/vehicledefs.h"
#include "definitions/rowcolumns.h"

namespace Def {

namespace Detail {

// The return type is deduced, so this body must be seen before any code calls Columns(); a file
// that includes only vehicledefs.h can use the fields but not the list. Being constexpr, the
// function is also implicitly inline, so several source files may include this header. Each Col
// ties a column name and a column type to a pointer to the field, so renaming a field breaks the
// build here while the quoted name stays as it was. EntryId is absent because the grouped table's
// own list, VehicleArmor::Columns, carries it.
constexpr auto VehicleArmorRow::Columns() {
    return std::tuple{Col<ColumnType::Float>("ArmorValue", &VehicleArmorRow::ArmorValue),
                      Col<ColumnType::Enum>("DamageType", &VehicleArmorRow::DamageType)};
}
// Inside this class the name VehicleFxType means the field, which hides the enumeration of the
// same name, so the last member pointer refers to the field. Its column is an Enum, and the
// enumeration has a fixed 32-bit integer type without named values, so it can hold any number of
// that range.
constexpr auto VehicleFxRow::Columns() {
    return std::tuple{Col<ColumnType::String>("BoneName", &VehicleFxRow::BoneName),
                      Col<ColumnType::String>("EffectName", &VehicleFxRow::EffectName),
                      Col<ColumnType::Enum>("VehicleFxType", &VehicleFxRow::VehicleFxType)};
}

}  // namespace Detail

// EntryId is not declared in Vehicle but inherited, so &Vehicle::EntryId is a pointer to a member
// of the base class, unlike the other pointers in this list. After it every field of Vehicle has
// one column, in the order of declaration. Nothing ties the two together: a field added to the
// struct without a line here still compiles and just keeps its default, such as 0.0f. The column
// type is written by hand and has to suit the field, as with IntList for the vector SeatIds.
constexpr auto Vehicle::Columns() {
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
// A tuple of one: this is the part of the table outside the row records. The remaining columns,
// ArmorValue and DamageType, are listed by VehicleArmorRow, so a new column that varies from row
// to row belongs there.
constexpr auto VehicleArmor::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &VehicleArmor::EntryId)};
}
// Split like VehicleArmor: the inherited EntryId is listed here, and the bone, effect and type of
// a row are in VehicleFxRow.
constexpr auto VehicleFx::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &VehicleFx::EntryId)};
}
// Each Vec3 column fills a whole kvVector3 under a single name. Type, AnimationType and Flags are
// separate enumerations that share the Enum column type; Flags can hold a combined value, since
// its fixed integer type admits numbers that have no enumerator. TurnSpeed also exists in Vehicle,
// but the member pointer binds this one to the seat's own field.
constexpr auto VehicleSeat::Columns() {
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

}  // namespace Def

// Builds: the timed actions on the items of the work slots 12-24 (repair and recycling so far), their
// start, countdown and end, and the client's side of the build commands.
#pragma once

#include <cstdint>

namespace charbuild {
constexpr std::uint8_t TypeNone = 0;
constexpr std::uint8_t TypeRepair = 7;
constexpr std::uint8_t TypeRecycle = 12;
constexpr std::int32_t KeepSlots = 13;
constexpr std::uint16_t SoundStart = 20;
constexpr std::uint16_t SoundEnd = 21;
constexpr std::int32_t SettingRepairWear = 340;
constexpr std::int32_t SettingBuildXp = 20;
// The end-build command's place for a result in the last work slot.
constexpr std::uint16_t ResultSlot = 24;
}  // namespace charbuild

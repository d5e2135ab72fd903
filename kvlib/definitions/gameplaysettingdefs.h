// The gameplay-setting tables: their row classes, each with its column list.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "definitions/rowcolumns.h"

namespace Def {

// Slot 21, "GameplaySettings.csv".
struct GameplaySetting : Detail::Entry {
    explicit GameplaySetting(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &GameplaySetting::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Name", &GameplaySetting::Name),
                          Detail::Col<Detail::ColumnType::Float>("Value", &GameplaySetting::Value)};
    }

    std::string Name;
    // A server may override it while the game runs, from another thread: read and
    // write it through Def::GetGameplaySettingValue and Def::SetGameplaySettingValue.
    float Value = 0.0f;
};

}  // namespace Def

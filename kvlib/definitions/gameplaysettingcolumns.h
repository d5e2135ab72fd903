// The gameplay-setting tables: the column list of each row class.
#pragma once

#include <tuple>

#include "definitions/gameplaysettingdefs.h"
#include "definitions/rowcolumns.h"

namespace Def {

constexpr auto GameplaySetting::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &GameplaySetting::EntryId),
                      Detail::Col<Detail::ColumnType::String>("Name", &GameplaySetting::Name),
                      Detail::Col<Detail::ColumnType::Float>("Value", &GameplaySetting::Value)};
}

}  // namespace Def

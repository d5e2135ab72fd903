// The gameplay-setting tables: their row classes.
// The column lists are in gameplaysettingcolumns.h and the readers in gameplaysettingdefs.cpp, so code
// that only reads the fields does not compile them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "definitions/deftable.h"

namespace Def {

namespace CSV {
class Reader;
}  // namespace CSV

// Slot 21, "GameplaySettings.csv".
struct GameplaySetting : Detail::Entry {
    explicit GameplaySetting(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string Name;
    // A server may override it while the game runs, from another thread: read and
    // write it through Def::GetGameplaySettingValue and Def::SetGameplaySettingValue.
    float Value = 0.0f;
};

}  // namespace Def

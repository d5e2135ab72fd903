// The text recipe of a world's description file and its writing with the client's own
// record, path graph and motion writers. mkworlddesc and mkinstall both make
// "worlds/<name>.dat" with it.
//
// The recipe: "#" starts a comment; one statement a line, coordinates x y z (y up):
//   spawn X Y Z GROUP                          a spawn point of the group (0..255)
//   actor X Y Z MODEL YAW                      a static actor of world model MODEL, turned YAW degrees
//   sound X Y Z SECTION INDEX RADIUS VOLUME    a positional sound of the sound table, VOLUME percent
//   fog X Y Z RADIUS ZONE START END BLEND R G B
//                                              a fog sphere of zone ZONE (0..7), blending in
//                                              BLEND seconds; it becomes the zone's fog
//   node X Y Z                                 a ground path node, numbered from 0 in order
//   edge A B                                   nodes A and B reach each other
//   camera FLIGHT TIME X Y Z VALUE             a key of camera flight FLIGHT (0..31)
// The content records go into the file in the order written; flights without keys are
// empty. Chunks the recipe has nothing for are left out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/Engine/vecmath.h"
#include "gamebase/basedatobject.h"

namespace descwriter {

class RecipeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The content factory's type ids of the records a recipe makes.
constexpr std::uint32_t kActorTypeId = 1000003;
constexpr std::uint32_t kSpawnPointTypeId = 1000010;
constexpr std::uint32_t kSoundTypeId = 1000013;
constexpr std::uint32_t kRangeFogTypeId = 1000018;
constexpr int kFlightCount = 32;

using Record = std::variant<DatSpawnPointData, DatActorObjectData, DatSoundData, DatRangeFogData>;

struct CameraKey {
    float time = 0;
    kvVector3 position{0, 0, 0};
    float value = 0;
};

struct Recipe {
    std::vector<Record> records;
    std::vector<kvVector3> nodes;
    std::vector<std::pair<std::size_t, std::size_t>> edges;
    std::array<std::vector<CameraKey>, kFlightCount> flights;
};

// source names the recipe in the errors, which carry the line number.
Recipe ParseRecipe(std::string_view text, const std::string& source);
Recipe LoadRecipeFile(const std::filesystem::path& path);

// The description file's bytes; throws RecipeError when a writer fails.
std::string DescriptionBytes(const Recipe& recipe);
void WriteDescriptionFile(const Recipe& recipe, const std::filesystem::path& target);

}  // namespace descwriter

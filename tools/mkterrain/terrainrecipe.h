// The text recipe of a terrain zone, as mkterrain reads it.
//
// One statement per line; a line starting with '#' is a comment; a line ending in '\' continues on the
// next. Columns and rows count samples from the grid's first corner; heights are world
// units. Statements:
//
//   size WIDTH HEIGHT
//       The grid, samples per row and rows (first, once).
//   ground HEIGHT
//       The height of every sample before the shapes below (default 100).
//   water LEVEL
//       The water level, world y (default 200).
//   hill COLUMN ROW RADIUS HEIGHT
//       Raises the ground by HEIGHT at the centre, falling off as a cosine to 0 at
//       RADIUS samples.
//   basin COLUMN ROW RADIUS DEPTH
//       The same shape lowered by DEPTH.
//   hole COLUMN ROW
//       The sample becomes a hole: no ground at that vertex.
//   tile NUMBER jpg|grey|bmp WIDTHxHEIGHT #rrggbb
//       Tile NUMBER's picture, one colour ("grey" is a one-channel JPEG of the red part).
//
// Shapes add up in the order given; heights are then held to 0.25 ... 4096.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tools/mkterrain/terrainwriter.h"

namespace terrainrecipe {

class RecipeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// name is used in messages ("<name>:<line>: <reason>").
terrainwriter::Zone ParseRecipe(const std::string& text, const std::string& name);
terrainwriter::Zone LoadRecipeFile(const std::filesystem::path& path);

}  // namespace terrainrecipe

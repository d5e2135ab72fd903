/*
 * Turns the text of a terrain recipe into a terrainwriter::Zone. LoadRecipeFile reads the file and
 * hands its text to ParseRecipe, which runs a RecipeParser over it. Parse works in two passes: it
 * first reads all statements, storing size, water and tiles in the zone and collecting ground,
 * shapes and holes, and then computes the height samples from what it collected. Apart from
 * 'size', which must come first, the order of statements therefore does not change the heights.
 */
#include "tools/mkterrain/terrainrecipe.h"

#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

#include "tools/sourcetext/sourceparser.h"

namespace terrainrecipe {

namespace {

struct TerrainRecipePoint {
    float x = 0, y = 0, z = 0;
};

// Position and radius are in grid samples and may be fractional. The centre is not checked against
// the grid, so a hill may reach in from outside.
struct TerrainRecipeShape {
    float column = 0, row = 0, radius = 1, height = 0;  // height < 0 for a basin
};

class RecipeParser : public sourcetext::ParserBase<RecipeError, TerrainRecipePoint> {
public:
    using ParserBase::ParserBase;

    terrainwriter::Zone Parse(const std::string& text) {
        // Whole-line comments only: colours are written with '#' too.
        const auto lines = sourcetext::SplitLines(text, [](std::string& raw) {
            const std::size_t first = raw.find_first_not_of(" \t");
            // A cleared line yields no words and is skipped below like a blank one.
            if (first != std::string::npos && raw[first] == '#') raw.clear();
        });
        terrainwriter::Zone zone;
        float ground = 100.0f;
        bool sized = false;
        std::vector<TerrainRecipeShape> shapes;
        std::vector<std::pair<int, int>> holes;
        for (const sourcetext::Line& line : lines) {
            const std::vector<std::string> w = sourcetext::Words(line.text);
            if (w.empty()) continue;
            const int n = line.number;
            // The size comes first because the bounds check of 'hole' needs it.
            if (w[0] != "size" && !sized) Fail(n, "the recipe starts with 'size'");
            if (w[0] == "size") {
                // The counts include the statement's own word, so 'size' takes two values.
                Count(n, w, 3, 3);
                if (sized) Fail(n, "'size' is given twice");
                const int width = Integer(n, w[1]), height = Integer(n, w[2]);
                // The upper limit also bounds the sample array, at 4096 x 4096 = 16777216 entries.
                if (width < 1 || height < 1 || width > 4096 || height > 4096)
                    Fail(n, "a grid of " + w[1] + " x " + w[2] + " samples (1 ... 4096 each)");
                zone.width = width;
                zone.height = height;
                sized = true;
            } else if (w[0] == "ground") {
                Count(n, w, 2, 2);
                // Applies to the whole grid wherever it stands in the recipe; a later 'ground'
                // replaces an earlier one.
                ground = Number(n, w[1]);
            } else if (w[0] == "water") {
                Count(n, w, 2, 2);
                zone.waterLevel = Number(n, w[1]);
                if (zone.waterLevel < 0.0f || zone.waterLevel > 4080.0f)
                    Fail(n, "a water level of " + w[1] + " (0 ... 4080)");
            } else if (w[0] == "hill" || w[0] == "basin") {
                Count(n, w, 5, 5);
                TerrainRecipeShape shape{Number(n, w[1]), Number(n, w[2]), Number(n, w[3]), Number(n, w[4])};
                // With a radius of 0 or less, no sample would pass the distance test below and the
                // shape would silently do nothing.
                if (shape.radius <= 0.0f) Fail(n, "a radius of " + w[3] + " (above 0)");
                if (w[0] == "basin") shape.height = -shape.height;
                shapes.push_back(shape);
            } else if (w[0] == "hole") {
                Count(n, w, 3, 3);
                const int column = Integer(n, w[1]), row = Integer(n, w[2]);
                // This check keeps the index used for holes at the end inside the sample array, as
                // the size can no longer change.
                if (column < 0 || row < 0 || column >= zone.width || row >= zone.height)
                    Fail(n, "hole " + w[1] + " " + w[2] + " lies outside the grid");
                holes.emplace_back(column, row);
            } else if (w[0] == "tile") {
                Count(n, w, 5, 5);
                zone.tiles.push_back(ParseTile(n, w));
                // Compares the tile just added with those before it, leaving itself out.
                for (std::size_t i = 0; i + 1 < zone.tiles.size(); ++i)
                    if (zone.tiles[i].number == zone.tiles.back().number) Fail(n, "tile " + w[1] + " is given twice");
            } else {
                Fail(n, "unknown statement '" + w[0] + "'");
            }
        }
        if (!sized) Fail(lines.empty() ? 1 : lines.back().number, "the recipe has no 'size'");

        // Samples lie row by row: in a grid 64 wide, column 5 of row 2 is at 2 * 64 + 5 = 133.
        zone.samples.resize(static_cast<std::size_t>(zone.width) * static_cast<std::size_t>(zone.height));
        for (int row = 0; row < zone.height; ++row)
            for (int column = 0; column < zone.width; ++column) {
                float height = ground;
                // Each shape adds a cosine bell, and overlapping shapes sum. A hill of height 40
                // and radius 10 on ground 100 gives 140 at its centre, 120 at distance 5 and 100
                // from distance 10 on, meeting the ground without a step.
                for (const TerrainRecipeShape& shape : shapes) {
                    const float d = std::hypot(static_cast<float>(column) - shape.column,
                                               static_cast<float>(row) - shape.row);
                    if (d < shape.radius)
                        height += shape.height * 0.5f * (1.0f + std::cos(std::numbers::pi_v<float> * d / shape.radius));
                }
                zone.samples[static_cast<std::size_t>(row) * static_cast<std::size_t>(zone.width) +
                             static_cast<std::size_t>(column)] = terrainwriter::SampleForHeight(height);
            }
        // Holes are written last, or the height loop would overwrite them. The sample 0 marks a
        // hole, and naming one twice does no harm.
        for (const auto& [column, row] : holes)
            zone.samples[static_cast<std::size_t>(row) * static_cast<std::size_t>(zone.width) +
                         static_cast<std::size_t>(column)] = 0;
        return zone;
    }

private:
    // Needs the five words Parse has counted. 'tile 3 jpg 64x32 #336699' gives number 3, width 64,
    // height 32 and the colour 51, 102, 153.
    terrainwriter::Tile ParseTile(int n, const std::vector<std::string>& w) const {
        terrainwriter::Tile tile;
        tile.number = Integer(n, w[1]);
        if (tile.number < 0 || tile.number > 255) Fail(n, "tile " + w[1] + " is outside 0 ... 255");
        if (w[2] == "jpg")
            tile.format = terrainwriter::TileFormat::Jpeg;
        else if (w[2] == "grey")
            tile.format = terrainwriter::TileFormat::GreyJpeg;
        else if (w[2] == "bmp")
            tile.format = terrainwriter::TileFormat::Bmp;
        else
            Fail(n, "tile format '" + w[2] + "' (jpg, grey or bmp)");
        const std::size_t x = w[3].find('x');
        if (x == std::string::npos) Fail(n, "tile size '" + w[3] + "' is not WIDTHxHEIGHT");
        tile.width = Integer(n, w[3].substr(0, x));
        tile.height = Integer(n, w[3].substr(x + 1));
        if (tile.width < 1 || tile.height < 1 || tile.width > 1024 || tile.height > 1024)
            Fail(n, "tile size '" + w[3] + "' (1 ... 1024 each side)");
        const std::string& c = w[4];
        if (c.size() != 7 || c[0] != '#') Fail(n, "colour '" + c + "' is not #rrggbb");
        // Checked digit by digit because std::stoul alone would accept a sign or stop quietly at
        // the first bad character. The cast matters: std::isxdigit is undefined for negative char
        // values.
        for (std::size_t i = 1; i < 7; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(c[i]))) Fail(n, "colour '" + c + "' is not #rrggbb");
        const unsigned long rgb = std::stoul(c.substr(1), nullptr, 16);
        // The casts keep the low eight bits: 0x336699 shifted by 8 is 0x3366, which leaves 0x66
        // for green.
        tile.red = static_cast<std::uint8_t>(rgb >> 16);
        tile.green = static_cast<std::uint8_t>(rgb >> 8);
        tile.blue = static_cast<std::uint8_t>(rgb);
        return tile;
    }
};

}  // namespace

terrainwriter::Zone ParseRecipe(const std::string& text, const std::string& name) {
    return RecipeParser(name).Parse(text);
}

// A file that does not open throws RecipeError, the same type the parser is built with, so callers
// can handle both alike.
terrainwriter::Zone LoadRecipeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw RecipeError("cannot open '" + path.string() + "'");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw RecipeError("cannot read '" + path.string() + "'");
    return ParseRecipe(text, path.string());
}

}  // namespace terrainrecipe

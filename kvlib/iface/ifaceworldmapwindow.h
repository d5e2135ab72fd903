// The world map of HUD mode 9: the terrain overview of the game world at the screen's size,
// cut into 64 x 64 tiles while the window is open, with the current world marked. Its
// three buttons overlay which faction or which side of the city administration holds each
// of the 17 x 12 map squares (from the world client's outpost list and the outposts'
// influence rows), and the sector names. A terrain picture that is missing or cannot be
// read leaves the map without its image; the window still opens.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "iface/ifacecolorset.h"
#include "iface/ifaceplainwindow.h"
#include "iface/ifacewindow.h"

class IFACETEXTBUTTON;
struct kvBitmap;

class IFACEWORLDMAPWINDOW : public IFACEPOPUPWINDOW {
public:
    static constexpr std::int32_t Columns = 17, Rows = 12;
    static constexpr std::int32_t ColourCount = 18;
    static constexpr std::int32_t TileSide = 64;
    static constexpr std::uint16_t MarkerTexture = 676, OverlayTexture = 2500, SkinGroup = 3;
    static constexpr std::uint16_t SectorTexts = 1920, SectorSection = 6;
    static constexpr std::uint16_t OutpostListKind = 7;
    static constexpr std::int32_t FactionManager = 12;
    static constexpr std::uint32_t OverlayFlags = 0x20002;
    static constexpr float TerrainDepth = 5.0f;

    // Owner value of each square, [row][column]; 0 = none.
    using Grid = std::array<std::array<std::uint8_t, Columns>, Rows>;
    // The outpost ids whose influence rows name each square, [row][column].
    using Influence = std::array<std::array<std::vector<std::uint16_t>, Columns>, Rows>;

    struct Terrain {
        const char* file;
        std::int32_t width, height;
    };

    explicit IFACEWORLDMAPWINDOW(IFACEOBJECT* parent = nullptr);
    ~IFACEWORLDMAPWINDOW() override;

    bool Draw(float time) override;
    bool Open() override;
    bool Close() override;
    void OnButtonClick(IFACEOBJECT* button) override;

    // The window's place on a screen of that size.
    static RECT PlaceFor(std::int32_t screenWidth, std::int32_t screenHeight);
    // The terrain picture and its size for a screen of that size.
    static Terrain TerrainFor(std::int32_t screenWidth, std::int32_t screenHeight);
    // 1 for the city administration, 2 against it, 0 neither; owners 0-15.
    static std::uint8_t CityClass(std::uint8_t owner);
    // The influence rows of the definitions; rows naming a square outside the grid are left out.
    static Influence BuildInfluence();
    // Lists the outpost on the square once; false (nothing listed) for a square outside the grid.
    static bool AddInfluence(Influence& squares, std::uint16_t outpost, std::int32_t column, std::int32_t row);
    // Squares from the outpost list (3-byte records: 16-bit id, status byte): the owner (or
    // its city class) held by more of a square's listed outposts than any other value.
    static Grid ComputeOwnership(std::span<const std::uint8_t> records, const Influence& influence, bool cities);
    // Bit 1 above, 2 right, 4 below, 8 left: the neighbour holds the same value.
    static std::uint8_t EdgeBits(const Grid& grid, std::int32_t column, std::int32_t row);

    IFACETEXTBUTTON* GetFactionsButton() const { return factionsButton; }
    IFACETEXTBUTTON* GetCitiesButton() const { return citiesButton; }
    IFACETEXTBUTTON* GetSectorsButton() const { return sectorsButton; }
    bool FactionsOn() const { return factionsOn != 0; }
    bool CitiesOn() const { return citiesOn != 0; }
    bool SectorsOn() const { return sectorsOn != 0; }
    bool HasTerrain() const { return terrain != nullptr; }
    const std::string& GetTerrainFile() const { return terrainFile; }
    std::int32_t GetMapWidth() const { return mapWidth; }
    std::int32_t GetMapHeight() const { return mapHeight; }
    std::int32_t GetMarkerX() const { return markerX; }
    std::int32_t GetMarkerY() const { return markerY; }
    const Grid& GetGrid() const { return grid; }
    const IFACECOLOR& GetColour(std::int32_t value) const { return colours[value]; }
    // For tests: squares of their own instead of the definitions' influence rows.
    void SetInfluence(const Influence& squares) {
        influence = squares;
        influenceBuilt = true;
        gridDirty = 1;
    }

private:
    void ReleaseTerrain();
    void LoadTerrain();
    void CopyColours();
    // The outpost list of the world client; empty without one.
    bool AskOutposts(std::span<const std::uint8_t>* records);
    void DrawOwnership(kvBitmap* overlay, std::span<const std::uint8_t> records, std::int32_t x, std::int32_t y,
                       std::int32_t w, std::int32_t h);
    void DrawLegend(std::int32_t x, std::int32_t y, std::int32_t h);
    void DrawSectors(std::span<const std::uint8_t> records, std::int32_t x, std::int32_t y, std::int32_t w,
                     std::int32_t h);

    GFXUTIL terrainOwner{nullptr};
    TILEDBITMAP* terrain = nullptr;
    IFACESKINREF marker;
    std::int32_t mapWidth = 0, mapHeight = 0;
    std::int32_t markerX = -1, markerY = -1;
    IFACETEXTBUTTON* factionsButton = nullptr;
    std::uint8_t factionsOn = 0;
    IFACETEXTBUTTON* citiesButton = nullptr;
    std::uint8_t citiesOn = 0;
    IFACETEXTBUTTON* sectorsButton = nullptr;
    std::uint8_t sectorsOn = 0;
    std::uint8_t gridDirty = 1;
    Grid grid{};
    std::array<IFACECOLOR, ColourCount> colours{};
    Influence influence{};
    bool influenceBuilt = false;
    std::string terrainFile;
};

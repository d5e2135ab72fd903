// The editor's light tool: a ray from every quarter cell towards a fixed sun marks what the
// zone's models and attached worlds shadow; the smoothed mark darkens the tiles in memory.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/collision.h"
#include "engine/World/world.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"

namespace {

// Its length is about 1.03, so the ray built from it ends 900 units up and 500 units along +z from
// its start, roughly 1030 units away.
constexpr kvVector3 terrainlight_Direction{0.0f, 0.9f, 0.5f};  // not normalised
constexpr float terrainlight_RayLength = 1000.0f;
// Samples farther than this from the centre on either axis get no ray; their mask byte stays 0,
// which means lit.
constexpr float terrainlight_Reach = 14000.0f;
constexpr std::uint8_t terrainlight_Shadowed = 128;
constexpr std::uint32_t terrainlight_ContentBit = 0x80000000u;

// A row-major byte grid with one byte per quarter cell: rows run along z, columns along x, and 0
// means lit. It holds both the raw marks and their smoothed copy.
struct terrainlight_Mask {
    std::int32_t Rows = 0, Columns = 0;
    std::vector<std::uint8_t> Bytes;
    // Out-of-range positions read the nearest edge byte. This needs at least one row and one
    // column, since the clamp has no valid range on an empty mask; kvTerrain_PrecomputeLight tests
    // for that before it darkens any tile.
    std::uint8_t At(std::int32_t Row, std::int32_t Column) const {
        Row = std::clamp(Row, 0, Rows - 1);
        Column = std::clamp(Column, 0, Columns - 1);
        return Bytes[static_cast<std::size_t>(Row) * static_cast<std::size_t>(Columns) +
                     static_cast<std::size_t>(Column)];
    }
};

void terrainlight_Write(HANDLE Console, const char* Text, std::size_t Length) {
    DWORD written = 0;
    WriteConsoleA(Console, Text, static_cast<DWORD>(Length), &written, nullptr);
}

// Cubic Hermite curve from P0 to P1 with end slopes M0 and M1. With both slopes 0, going from 0 to
// 128 gives 64 at T = 0.5. Outside 0..1 it holds the nearer end value instead of extrapolating.
float terrainlight_Hermite(float T, float P0, float M0, float P1, float M1) {
    if (T < 0.0f) return P0;
    if (T > 1.0f) return P1;
    const float t2 = T * T, t3 = t2 * T;
    return (2.0f * t3 - 3.0f * t2 + 1.0f) * P0 + (t3 - 2.0f * t2 + T) * M0 + (-2.0f * t3 + 3.0f * t2) * P1 +
           (t3 - t2) * M1;
}

// Returns a new mask because the filter reads neighbours of the sample it writes, so input and
// output need separate buffers.
terrainlight_Mask terrainlight_Smooth(const terrainlight_Mask& In) {
    terrainlight_Mask out;
    out.Rows = In.Rows;
    out.Columns = In.Columns;
    out.Bytes.resize(In.Bytes.size());
    kvTerrain_SmoothLightMask(In.Bytes.data(), out.Bytes.data(), In.Rows, In.Columns);
    return out;
}

// Whether the ray from the ground point is blocked by something that casts a shadow: the
// ground itself and the zone's own main geometry do not.
bool terrainlight_Shadows(kvWorld* World, const kvVector3& Start, std::int32_t* Contents) {
    const kvVector3 end{Start.X + terrainlight_Direction.X * terrainlight_RayLength,
                        Start.Y + terrainlight_Direction.Y * terrainlight_RayLength,
                        Start.Z + terrainlight_Direction.Z * terrainlight_RayLength};
    kvCollisionInfo hit{};
    if (!kvWorld_Collision(World, nullptr, nullptr, &Start, &end, 1, 7, 0xffffffffu, nullptr, nullptr, &hit))
        return false;
    // Model 0 of the world's own BSP counts as the main geometry; without a BSP there is nothing
    // to exclude and any model that is hit goes on to the contents test.
    const kvWorld_Model* main = World->BSP ? &World->BSP->Models[0] : nullptr;
    if (hit.Actor || !hit.Model || hit.Model == main) return false;
    // Counted before the contents test, so this total is at least the number of shadows finally
    // marked.
    ++*Contents;
    // Steps back from the impact towards the ground point by one direction vector, so the contents
    // are sampled on the near side of the surface that was hit. The point shadows unless contents
    // are found there with terrainlight_ContentBit set.
    const kvVector3 back{hit.Impact.X - terrainlight_Direction.X, hit.Impact.Y - terrainlight_Direction.Y,
                         hit.Impact.Z - terrainlight_Direction.Z};
    const kvVector3 mins{-1.0f, -1.0f, -1.0f}, maxs{1.0f, 1.0f, 1.0f};
    kvContentsInfo found{};
    const bool any = kvWorld_GetContents(World, &back, &mins, &maxs, 10, 0xffffffffu, nullptr, nullptr, &found);
    return !any || (found.Contents & terrainlight_ContentBit) == 0;
}

// Darkens one tile by the smoothed mask over its patch. False when no work bitmap could
// be made, which ends the darkening.
bool terrainlight_DarkenTile(kvBitmap* Tile, const kvTerrain_Patch& Patch, const kvTerrain* Terrain,
                             const terrainlight_Mask& M) {
    const std::int32_t width = kvBitmap_Width(Tile), height = kvBitmap_Height(Tile);
    // An empty tile is skipped but still reports success, so the caller goes on with the remaining
    // patches.
    if (width <= 0 || height <= 0) return true;
    kvBitmap* work = kvBitmap_Create(width, height, 1, kvPixelFormat_BGR24);
    if (!work) return false;
    // Patch corners are cells relative to the grid centre, while the mask counts quarter cells
    // from the grid's corner. On a grid 512 wide, a patch from X0 = -224 to X1 = -192 starts at
    // column (-224 + 256) * 4 = 128 and spans 128 columns.
    const std::int32_t firstColumn = (Patch.X0 + Terrain->Width / 2) * 4;
    const std::int32_t firstRow = (Patch.Z0 + Terrain->Height / 2) * 4;
    const std::int32_t columnSpan = (Patch.X1 + Terrain->Width / 2) * 4 - firstColumn;
    const std::int32_t rowSpan = (Patch.Z1 + Terrain->Height / 2) * 4 - firstRow;
    kvBitmap* in = nullptr;
    kvBitmap* out = nullptr;
    const bool readable = kvBitmap_LockForRead(Tile, &in, 0, 0, kvPixelFormat_BGR24, 0, 0);
    const bool writable = kvBitmap_LockForWrite(work, &out, 0, 0);
    const auto* src = readable ? static_cast<const std::uint8_t*>(kvBitmap_GetBits(in)) : nullptr;
    auto* dst = writable ? static_cast<std::uint8_t*>(kvBitmap_GetBits(out)) : nullptr;
    if (src && dst) {
        // Tile pixels per mask column: a 512 pixel tile over 128 columns gives 4, so u and v below
        // step through 0, 0.25, 0.5 and 0.75. A tile with fewer pixels than columns gives 0, which
        // is raised to 1 to keep the remainder and division valid.
        const std::int32_t n = std::max(1, columnSpan > 0 ? width / columnSpan : 1);
        for (std::int32_t i = 0; i < height; ++i)
            for (std::int32_t j = 0; j < width; ++j) {
                // Patches past the grid's last sample reach beyond the mask: they take its edge.
                const std::int32_t row = std::clamp(
                    firstRow + static_cast<std::int32_t>(static_cast<float>(i) / static_cast<float>(height) *
                                                         static_cast<float>(rowSpan)),
                    0, M.Rows - 1);
                const std::int32_t p = std::clamp(
                    firstColumn + static_cast<std::int32_t>(static_cast<float>(j) / static_cast<float>(width) *
                                                            static_cast<float>(columnSpan)),
                    0, M.Columns - 1);
                // On the mask's outermost rows and columns this value is used as it is; elsewhere
                // it is replaced by the bicubic result, which needs a neighbour on both sides.
                int a = M.At(row, p);
                if (row != 0 && row != M.Rows - 1 && p != 0 && p != M.Columns - 1) {
                    const float u = static_cast<float>(j % n) / static_cast<float>(n);
                    const float v = static_cast<float>(i % n) / static_cast<float>(n);
                    auto m = [&](std::int32_t r, std::int32_t c) { return static_cast<float>(M.At(r, c)); };
                    // h0 and h1 interpolate along x on this mask row and the next one. Slopes are
                    // differences between adjacent samples, and the end slope is the difference
                    // across the current interval.
                    const float h0 = terrainlight_Hermite(u, m(row, p), m(row, p) - m(row, p - 1), m(row, p + 1),
                                                          m(row, p + 1) - m(row, p));
                    const float h1 = terrainlight_Hermite(u, m(row + 1, p), m(row + 1, p) - m(row + 1, p - 1),
                                                          m(row + 1, p + 1), m(row + 1, p + 1) - m(row + 1, p));
                    // s0 and s1 are the slopes along z at the two rows, blended linearly by u
                    // between column p and column p + 1. The last Hermite call joins h0 to h1 with
                    // them.
                    const float s0 = (m(row, p + 1) - m(row - 1, p + 1) - (m(row, p) - m(row - 1, p))) * u +
                                     (m(row, p) - m(row - 1, p));
                    const float s1 = (m(row + 1, p) - m(row, p)) +
                                     ((m(row + 1, p + 1) - m(row, p + 1)) - (m(row + 1, p) - m(row, p))) * u;
                    // The curve can overshoot its samples: 0, 128, 128 at columns p - 1 to p + 1
                    // gives 144 at u = 0.5. The clamp keeps 255 - a within 0..255, so the byte
                    // written below can't wrap.
                    a = static_cast<int>(std::clamp(terrainlight_Hermite(v, h0, s0, h1, s1), 0.0f, 255.0f));
                }
                // Stride is used in pixels here, as it is added to the column before the
                // multiplication by 3 bytes.
                const std::uint8_t* s = src + (static_cast<std::size_t>(i) * in->Info.Stride + j) * 3;
                std::uint8_t* d = dst + (static_cast<std::size_t>(i) * out->Info.Stride + j) * 3;
                // A full shadow of 128 about halves the colour: 200 * 127 >> 8 = 99. Since the
                // division is by 256, a mask of 0 still turns 200 into 199.
                for (int k = 0; k < 3; ++k) d[k] = static_cast<std::uint8_t>((s[k] * (255 - a)) >> 8);
            }
    }
    if (in) kvBitmap_UnLock(in);
    if (out) kvBitmap_UnLock(out);
    // The work bitmap was filled only if both pointers were valid; copying it otherwise would
    // replace the tile with pixels this function never wrote.
    if (src && dst) kvBitmap_BlitBitmap(work, Tile);
    kvBitmap_Destroy(&work);
    return true;
}

}  // namespace

// Each output byte is half the centre sample and half the mean of four nearby ones, with positions
// outside the mask clamped to its edge. A uniform 128 stays 128, while a lone 128 among zeros
// drops to 64. Mask and Out must not overlap, because samples already passed are read again.
void kvTerrain_SmoothLightMask(const std::uint8_t* Mask, std::uint8_t* Out, std::int32_t Rows, std::int32_t Columns) {
    if (!Mask || !Out || Rows <= 0 || Columns <= 0) return;
    auto at = [&](std::int32_t r, std::int32_t c) {
        return Mask[static_cast<std::size_t>(std::clamp(r, 0, Rows - 1)) * static_cast<std::size_t>(Columns) +
                    static_cast<std::size_t>(std::clamp(c, 0, Columns - 1))];
    };
    for (std::int32_t r = 0; r < Rows; ++r)
        for (std::int32_t c = 0; c < Columns; ++c) {
            const int sum = at(r - 2, c + 1) + at(r - 2, c - 1) + at(r, c - 1) + at(r, c + 1);
            Out[static_cast<std::size_t>(r) * static_cast<std::size_t>(Columns) + static_cast<std::size_t>(c)] =
                static_cast<std::uint8_t>((sum / 4 + at(r, c)) / 2);
        }
}

// Marks one mask byte per ray, smooths the mask, then darkens the tile of each patch. It returns 1
// on every path, so the result doesn't tell whether anything was darkened. A second run darkens
// the already darkened tiles further.
std::int32_t kvTerrain_PrecomputeLight(kvTerrain* Terrain) {
    if (!Terrain || !Terrain->World) return 1;
    terrainlight_Mask mask;
    // Four samples per cell on each axis: a 512 by 512 grid needs 2048 * 2048 bytes, or 4 MiB.
    // Negative sizes become an empty mask.
    mask.Rows = std::max(0, Terrain->Height) * 4;
    mask.Columns = std::max(0, Terrain->Width) * 4;
    try {
        mask.Bytes.assign(static_cast<std::size_t>(mask.Rows) * static_cast<std::size_t>(mask.Columns), 0);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    AllocConsole();
    const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);

    std::int32_t rays = 0, contents = 0, shadows = 0;
    for (std::int32_t r = 0; r < mask.Rows; ++r) {
        char line[160];
        int length = std::snprintf(line, sizeof line, "Line %d of %d (%d%%)%s\r\n", r, mask.Rows, r * 100 / mask.Rows,
                                   r % 20 == 0 ? " (STRG+C fuer Abbruch; Vorsicht, beendet das Werkzeug)" : "");
        // snprintf returns the length the full text would have had, or a negative value on error;
        // the clamp keeps the count within what the buffer holds.
        terrainlight_Write(console, line, static_cast<std::size_t>(std::clamp(length, 0, int(sizeof line) - 1)));
        // Row 0 lies on the grid's low z edge. With 512 rows of cells sized 100, row 0 is at
        // -25600 and row 1024 at 0, and only rows 464 to 1584 are within reach.
        const float z = Terrain->CellSizeZ * 0.25f * static_cast<float>(r) +
                        static_cast<float>(-(Terrain->Height / 2)) * Terrain->CellSizeZ;
        for (std::int32_t c = 0; c < mask.Columns; ++c) {
            const float x = Terrain->CellSizeX * 0.25f * static_cast<float>(c) +
                            static_cast<float>(-(Terrain->Width / 2)) * Terrain->CellSizeX;
            if (std::fabs(x) > terrainlight_Reach || std::fabs(z) > terrainlight_Reach) continue;
            ++rays;
            // The small lift starts the ray just above the surface instead of on it.
            const kvVector3 start{x, kvTerrain_GetHeight(Terrain, x, z) + 0.1f, z};
            if (terrainlight_Shadows(Terrain->World, start, &contents)) {
                mask.Bytes[static_cast<std::size_t>(r) * static_cast<std::size_t>(mask.Columns) +
                           static_cast<std::size_t>(c)] = terrainlight_Shadowed;
                ++shadows;
            }
        }
    }

    terrainlight_Mask smooth = terrainlight_Smooth(mask);
    // Swapping with an empty vector releases the raw mask's memory before the work bitmaps are
    // made; clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(mask.Bytes);
    if (Terrain->QuadTree && smooth.Rows > 0 && smooth.Columns > 0)
        for (const kvTerrain_Patch& patch : Terrain->QuadTree->Patches) {
            // A tile that isn't loaded is requested through kvTerrain_GetTile; if that yields
            // nothing the patch is skipped, whereas a failed work bitmap stops the loop.
            kvBitmap* tile = patch.Tile < kvTerrain_NumTiles ? Terrain->Tiles[patch.Tile] : nullptr;
            if (!tile) tile = kvTerrain_GetTile(Terrain, patch.Tile);
            if (tile && !terrainlight_DarkenTile(tile, patch, Terrain, smooth)) break;
        }

    FreeConsole();
    char text[256];
    std::snprintf(text, sizeof text, "Light #1 : %d (%d valid) out of %d\nLight #2 : %d out of %d", contents, shadows,
                  rays, 0, rays);
    MessageBoxA(nullptr, text, "Info", MB_OK);
    return 1;
}

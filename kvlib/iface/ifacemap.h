// The map of the current world as the HUD's maps draw it: the map bitmap (a skin of
// group 3), where the world's origin lies on it, how many map pixels a world unit spans,
// and the map's markers, all from the world's Maps row. Map pixels run 0..256 on each
// side whatever the bitmap's own size; the texel scale turns them into bitmap pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HOSTCONTEXT;
struct kvBitmap;

struct IFACEMAPMARKER {
    std::string name;
    std::int32_t id = 0;
};

class IFACEMAP {
public:
    static constexpr std::uint16_t NoBitmap = 0xFFFF;
    static constexpr std::uint16_t MapGroup = 3;
    static constexpr std::int32_t NoWorld = -1;
    // The side of the map's pixel space.
    static constexpr std::int32_t MapSide = 256;

    // Null context: nothing ever loads.
    explicit IFACEMAP(HOSTCONTEXT* context);
    virtual ~IFACEMAP();  // releases
    IFACEMAP(const IFACEMAP&) = delete;
    IFACEMAP& operator=(const IFACEMAP&) = delete;

    // False at once while a world is loaded; false when the host names no world above 0
    // or no Maps row has it. True once the row is read: with a usable bitmap the world
    // counts as loaded; without one (unknown id, not loadable) it does not and the next
    // call tries again; a bitmap that does not load or has a width of 0 is refused and
    // the world counts as loaded without a map, so the file is not read again each frame.
    bool Load();
    void Release();
    virtual void Reload();  // Release, then Load
    // A world loaded with a map bitmap.
    bool HasMap() const;
    void ClearMarkers() { markers.clear(); }

    // The map pixel of a world point for the compass's north (degrees). False, with the
    // world origin's pixel, when the placement or the point gives no finite answer. Kept
    // in double: far points leave the 32-bit range.
    bool WorldToMap(float x, float z, std::int32_t northDegrees, double* h, double* v) const;

    std::int32_t GetWorldId() const { return worldId; }
    std::uint16_t GetBitmapId() const { return bitmapId; }
    kvBitmap* GetBitmap() const { return bitmap; }
    // Bitmap pixels per map pixel's inverse: 256 / bitmap width; 0 without a map.
    float GetTexelScale() const { return texelScale; }
    std::int32_t GetOriginPixelX() const { return originPixelX; }
    std::int32_t GetOriginPixelY() const { return originPixelY; }
    float GetOriginX() const { return originX; }
    float GetOriginZ() const { return originZ; }
    float GetScale() const { return scale; }
    const std::vector<IFACEMAPMARKER>& GetMarkers() const { return markers; }

private:
    void ReleaseBitmap();

    HOSTCONTEXT* context;
    std::int32_t worldId = NoWorld;
    std::uint16_t bitmapId = NoBitmap;
    kvBitmap* bitmap = nullptr;
    float texelScale = 0.0f;
    std::int32_t originPixelX = 0;
    std::int32_t originPixelY = 0;
    float originX = 0.0f;
    float originZ = 0.0f;
    float scale = 0.0f;
    std::vector<IFACEMAPMARKER> markers;
};
